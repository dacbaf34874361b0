#pragma once

class QMenuBar;
class QWidget;

// Window geometry is laid out in twips (1/1440 inch) and turned into pixels
// through the logical DPI of the primary screen, so a layout keeps its
// proportions at any DPI (15 twips make one pixel at 96 DPI). Without a
// screen (no GUI application yet) 96 DPI is assumed.

double LogicalDpiX();
double LogicalDpiY();

int TwipsToPixelsX(double twips);
int TwipsToPixelsY(double twips);
int PixelsToTwipsX(double pixels);
int PixelsToTwipsY(double pixels);

// Places a widget of a fixed layout: position and size in twips.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);

// A dialog of a fixed twip layout: `client` under a menu bar (named
// "MenuBar"), the window sized to them. Returns the menu bar to fill.
QMenuBar* AddMenuBarAbove(QWidget* window, QWidget* client);

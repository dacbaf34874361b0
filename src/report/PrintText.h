#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QPainter;
class QRectF;

// Text placement on a printed page. Positions are given in millimetres and
// kept in twips, the unit of the window layouts; the surface itself (a
// printer, a PDF file, or a recorder in the tests) sits behind PrintTarget.

constexpr double TwipsPerMillimetre = 56.7;

class PrintTarget {
public:
    virtual ~PrintTarget() = default;

    // The current position, twips from the paper's top-left corner.
    double CurrentX = 0.0;
    double CurrentY = 0.0;

    virtual void SetFont(const QString& family, double points) = 0;
    // Ends the current page and starts the next one.
    virtual void NewPage() = 0;
    // Prints the text with its top at the current position in the colour
    // (0xRRGGBB) and moves CurrentX to just after it; the line is kept.
    virtual void Print(const QString& text, uint32_t rgb) = 0;
    // Lets `paint` draw a picture (a chart) into the box of the given size
    // (twips) at the current position, then moves CurrentY below it. The
    // painter's coordinates are the device's; the box is given in them. A
    // surface without painting (a text recorder) only moves.
    virtual void PrintPicture(
        double width, double height, const std::function<void(QPainter& painter, const QRectF& box)>& paint)
    {
        (void)paint;
        (void)width;
        CurrentY += height;
    }
};

// Colour index 0-15 of the standard 16-colour table as 0xRRGGBB; any other
// index is black.
uint32_t PrintColour(int index);

// x, y in millimetres: above 0 sets the position, 0 keeps it, below 0 moves
// right (x) or down (y) by the amount. Empty text only moves.
void PrintText(PrintTarget& target, const QString& text, double x, double y, int colour);

// Sets the current X to |x| mm and moves down by |dy| mm.
void PrintMoveTo(PrintTarget& target, double x, double dy);

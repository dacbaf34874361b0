/*
 * Converts between twips and pixels with a separate DPI for each axis, looked up afresh on every
 * call, so no scale is stored here. The placement helper passes all four of its numbers through
 * these conversions, while the menu bar helper builds a layout and leaves the sizing to it.
 */
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

namespace {

constexpr double TwipsPerInch = 1440.0;
constexpr double FallbackDpi = 96.0;

QScreen* PrimaryScreen()
{
    // The cast gives null without an application or with a console one, so the screen is not asked
    // for then.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                        : nullptr;
}

} // namespace

double LogicalDpiX()
{
    const QScreen* screen = PrimaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 0.0;
    return dpi > 0 ? dpi : FallbackDpi;
}

double LogicalDpiY()
{
    const QScreen* screen = PrimaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
    return dpi > 0 ? dpi : FallbackDpi;
}

int TwipsToPixelsX(double twips)
{
    // Rounds to the nearest pixel: 100 twips at 96 DPI are 6.67, so 7.
    return static_cast<int>(std::lround(twips * LogicalDpiX() / TwipsPerInch));
}

int TwipsToPixelsY(double twips)
{
    return static_cast<int>(std::lround(twips * LogicalDpiY() / TwipsPerInch));
}

int PixelsToTwipsX(double pixels)
{
    return static_cast<int>(std::lround(pixels * TwipsPerInch / LogicalDpiX()));
}

int PixelsToTwipsY(double pixels)
{
    return static_cast<int>(std::lround(pixels * TwipsPerInch / LogicalDpiY()));
}

void PlaceTwips(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(
        TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width), TwipsToPixelsY(height));
}

QMenuBar* AddMenuBarAbove(QWidget* window, QWidget* client)
{
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar"));
    layout->setMenuBar(bar);
    layout->addWidget(client);
    // The window takes the layout's size hint, so `client` needs a size hint or a fixed size; a
    // geometry set beforehand does not count.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return bar;
}

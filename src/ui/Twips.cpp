#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

constexpr double TwipsPerInch = 1440.0;
constexpr double FallbackDpi = 96.0;

QScreen* PrimaryScreen()
{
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

#include "Etchline.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <atomic>
#include <cmath>

namespace {

std::atomic<int> liveControls { 0 };

constexpr double TwipsPerInch = 1440.0;

// Design-time line positions; the first resize replaces them.
constexpr Etchline::Line DesignLine1 { 0, 180, 2100, 180, Etchline::Line1Color };
constexpr Etchline::Line DesignLine2 { 0, 195, 2100, 195, Etchline::Line2Color };

struct SystemColorRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The classic system colour indices, each on the palette role that plays
// the same part in a Qt style.
constexpr SystemColorRole SystemColors[] = {
    { QPalette::Active, QPalette::Mid }, //  0 scroll bar
    { QPalette::Active, QPalette::Dark }, //  1 desktop
    { QPalette::Active, QPalette::Highlight }, //  2 active caption
    { QPalette::Active, QPalette::Dark }, //  3 inactive caption
    { QPalette::Active, QPalette::Window }, //  4 menu
    { QPalette::Active, QPalette::Base }, //  5 window background
    { QPalette::Active, QPalette::Shadow }, //  6 window frame
    { QPalette::Active, QPalette::WindowText }, //  7 menu text
    { QPalette::Active, QPalette::Text }, //  8 window text
    { QPalette::Active, QPalette::HighlightedText }, //  9 caption text
    { QPalette::Active, QPalette::Window }, // 10 active border
    { QPalette::Active, QPalette::Window }, // 11 inactive border
    { QPalette::Active, QPalette::Dark }, // 12 application workspace
    { QPalette::Active, QPalette::Highlight }, // 13 highlight
    { QPalette::Active, QPalette::HighlightedText }, // 14 highlight text
    { QPalette::Active, QPalette::Button }, // 15 button face
    { QPalette::Active, QPalette::Dark }, // 16 button shadow
    { QPalette::Disabled, QPalette::Text }, // 17 grey text
    { QPalette::Active, QPalette::ButtonText }, // 18 button text
    { QPalette::Inactive, QPalette::WindowText }, // 19 inactive caption text
    { QPalette::Active, QPalette::Light }, // 20 button highlight
    { QPalette::Active, QPalette::Shadow }, // 21 3-D dark shadow
    { QPalette::Active, QPalette::Midlight }, // 22 3-D light
    { QPalette::Active, QPalette::ToolTipText }, // 23 tooltip text
    { QPalette::Active, QPalette::ToolTipBase }, // 24 tooltip background
    { QPalette::Active, QPalette::Window }, // 25 unused
    { QPalette::Active, QPalette::Link }, // 26 hot-tracked item
    { QPalette::Active, QPalette::Highlight }, // 27 active caption gradient
    { QPalette::Active, QPalette::Mid }, // 28 inactive caption gradient
    { QPalette::Active, QPalette::Highlight }, // 29 menu highlight
    { QPalette::Active, QPalette::Window }, // 30 menu bar
};
constexpr uint32_t SystemColorCount = sizeof(SystemColors) / sizeof(SystemColors[0]);

// A bag value as a number; false when absent or not a number.
template <typename T> bool ReadNumber(const QVariantMap& bag, const char* name, T& out)
{
    const auto it = bag.constFind(QLatin1String(name));
    if (it == bag.constEnd())
        return false;
    bool ok = false;
    const qlonglong value = it->toLongLong(&ok);
    if (!ok)
        return false;
    out = static_cast<T>(value);
    return true;
}

} // namespace

Etchline::Etchline(QWidget* parent)
    : QWidget(parent)
{
    ++liveControls;
    Lines[0] = DesignLine1;
    Lines[1] = DesignLine2;
    setObjectName(QStringLiteral("Etchline"));
    // A new control reads an empty bag: every property takes its default.
    ReadProperties(QVariantMap());
}

Etchline::~Etchline()
{
    --liveControls;
}

int Etchline::LiveCount()
{
    return liveControls.load();
}

void Etchline::SetDirection(DirectionEnum direction)
{
    DirectionValue = direction;
    switch (static_cast<int32_t>(direction)) {
    case Horizontal:
        SetTwipsSize(2000, 255);
        break;
    case Vertical:
        SetTwipsSize(255, 2000);
        break;
    default:
        // Any other value is kept as given; size and lines stay.
        break;
    }
}

void Etchline::SetBackColor(OleColor color)
{
    BackColorValue = color;
    update();
}

void Etchline::SetBackStyle(BackStyleEnum style)
{
    BackStyleValue = style;
    setAttribute(Qt::WA_OpaquePaintEvent, style == Opaque);
    update();
}

void Etchline::SetTwipsSize(double width, double height)
{
    WidthTwips = width;
    HeightTwips = height;
    resize(ToPixelsX(width), ToPixelsY(height));
    // A hidden widget gets its resize event only when shown, and a size
    // that rounds to the same pixels gets none: place the lines now.
    PlaceLines();
    update();
}

void Etchline::PlaceLines()
{
    const double w = WidthTwips;
    const double h = HeightTwips;
    switch (static_cast<int32_t>(DirectionValue)) {
    case Horizontal:
        Lines[0] = { 0, h / 2, w, h / 2, Line1Color };
        Lines[1] = { 0, h / 2 + LineGap, w, h / 2 + LineGap, Line2Color };
        break;
    case Vertical:
        Lines[0] = { w / 2, 0, w / 2, h, Line1Color };
        Lines[1] = { w / 2 + LineGap, 0, w / 2 + LineGap, h, Line2Color };
        break;
    default:
        break;
    }
}

void Etchline::WriteProperties(QVariantMap& bag) const
{
    if (BackColorValue != DefaultBackColor)
        bag.insert(QStringLiteral("BackColor"), QVariant::fromValue<quint32>(BackColorValue));
    if (BackStyleValue != DefaultBackStyle)
        bag.insert(QStringLiteral("BackStyle"), int(BackStyleValue));
    if (DirectionValue != DefaultDirection)
        bag.insert(QStringLiteral("Direction"), int(DirectionValue));
}

void Etchline::ReadProperties(const QVariantMap& bag)
{
    OleColor backColor = DefaultBackColor;
    int16_t backStyle = DefaultBackStyle;
    int32_t direction = DefaultDirection;
    ReadNumber(bag, "BackColor", backColor);
    ReadNumber(bag, "BackStyle", backStyle);
    ReadNumber(bag, "Direction", direction);
    SetBackColor(backColor);
    SetBackStyle(backStyle);
    SetDirection(direction);
}

QColor Etchline::TranslateColor(OleColor color, const QPalette& palette)
{
    const uint32_t kind = color >> 24;
    if (kind == 0x80) {
        const uint32_t index = color & 0x00FFFFFFu;
        if (index < SystemColorCount)
            return palette.color(SystemColors[index].Group, SystemColors[index].Role);
        // No such system colour: fall back to the control's usual face.
        return palette.color(QPalette::Active, QPalette::Button);
    }
    if (kind == 0x00 || kind == 0x02) {
        // 0x00BBGGRR; kind 2 is a palette-relative RGB, the same colour here.
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    }
    return palette.color(QPalette::Active, QPalette::Button);
}

QSize Etchline::sizeHint() const
{
    return QSize(ToPixelsX(WidthTwips), ToPixelsY(HeightTwips));
}

int Etchline::ToPixelsX(double twips) const
{
    return int(std::lround(twips * logicalDpiX() / TwipsPerInch));
}

int Etchline::ToPixelsY(double twips) const
{
    return int(std::lround(twips * logicalDpiY() / TwipsPerInch));
}

void Etchline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Our own twips sizes round to these pixels; a size set by a layout or
    // the host does not, and then the twips follow the pixels.
    const QSize px = event->size();
    if (px.width() != ToPixelsX(WidthTwips))
        WidthTwips = px.width() * TwipsPerInch / logicalDpiX();
    if (px.height() != ToPixelsY(HeightTwips))
        HeightTwips = px.height() * TwipsPerInch / logicalDpiY();
    PlaceLines();
}

void Etchline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (BackStyleValue == Opaque)
        painter.fillRect(rect(), TranslateColor(BackColorValue, palette()));
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Line& line : Lines) {
        QPen pen(TranslateColor(line.BorderColor, palette()));
        pen.setWidth(1);
        painter.setPen(pen);
        // Truncate rather than round, so the 20-twip gap never collapses
        // onto the first line at common DPIs.
        const auto px = [this](double twips, bool x) {
            return int(std::floor(twips * (x ? logicalDpiX() : logicalDpiY()) / TwipsPerInch));
        };
        painter.drawLine(px(line.X1, true), px(line.Y1, false), px(line.X2, true), px(line.Y2, false));
    }
}

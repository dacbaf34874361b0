#pragma once

#include "EtchlineExport.h"

#include <QColor>
#include <QVariantMap>
#include <QWidget>
#include <cstdint>

// An etched separator: a dark and a light one-pixel line, 20 twips apart,
// running across the control (Horizontal) or down it (Vertical), centred
// whatever the control's size. Colours are OLE colours, so the look follows
// the system palette unless a plain RGB value is set.
//
// Geometry is kept in twips (1/1440 inch) as floating point; pixels are
// derived from the screen's logical DPI, so half-twip centres survive.
class ETCHLINE_EXPORT Etchline : public QWidget {
    Q_OBJECT
    Q_PROPERTY(DirectionEnum Direction READ Direction WRITE SetDirection)
    Q_PROPERTY(uint BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(BackStyleEnum BackStyle READ BackStyle WRITE SetBackStyle DESIGNABLE false)
    Q_CLASSINFO("Direction", "Returns/sets the line direction.")
    Q_CLASSINFO("BackColor", "Returns/sets the background color of the control.")

public:
    enum DirectionEnum : int32_t { Horizontal = 0, Vertical = 1 };
    Q_ENUM(DirectionEnum)
    enum BackStyleEnum : int16_t { Transparent = 0, Opaque = 1 };
    Q_ENUM(BackStyleEnum)

    // An OLE colour: 0x00BBGGRR, or 0x80000000 + a system colour index.
    using OleColor = uint32_t;
    static constexpr OleColor SystemColor(int index) { return 0x80000000u + uint32_t(index); }

    static constexpr OleColor DefaultBackColor = 0x8000000Fu; // button face
    static constexpr int16_t DefaultBackStyle = Opaque;
    static constexpr int32_t DefaultDirection = Horizontal;
    static constexpr OleColor Line1Color = 0x80000003u; // inactive caption: the dark line
    static constexpr OleColor Line2Color = 0x80000005u; // window background: the light line
    static constexpr double LineGap = 20.0; // twips from Line1 to Line2

    // One child line, in twips relative to the control.
    struct Line {
        double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        OleColor BorderColor = 0;
        bool operator==(const Line&) const = default;
    };

    explicit Etchline(QWidget* parent = nullptr);
    ~Etchline() override;

    // Stored as given; only Horizontal and Vertical resize the control.
    DirectionEnum Direction() const { return DirectionValue; }
    void SetDirection(DirectionEnum direction);
    void SetDirection(int32_t direction) { SetDirection(static_cast<DirectionEnum>(direction)); }

    OleColor BackColor() const { return BackColorValue; }
    void SetBackColor(OleColor color);

    BackStyleEnum BackStyle() const { return BackStyleValue; }
    void SetBackStyle(BackStyleEnum style);
    void SetBackStyle(int16_t style) { SetBackStyle(static_cast<BackStyleEnum>(style)); }

    const Line& Line1() const { return Lines[0]; }
    const Line& Line2() const { return Lines[1]; }

    // The control's size in twips. Setting it resizes the widget and moves
    // the lines at once.
    double TwipsWidth() const { return WidthTwips; }
    double TwipsHeight() const { return HeightTwips; }
    void SetTwipsSize(double width, double height);

    // Persistence through a property bag: "BackColor", "BackStyle",
    // "Direction", in that order. Values at their defaults are not stored;
    // missing or unreadable values read as their defaults.
    void WriteProperties(QVariantMap& bag) const;
    void ReadProperties(const QVariantMap& bag);

    // An OLE colour as a Qt colour: system colours come from the palette.
    static QColor TranslateColor(OleColor color, const QPalette& palette);

    // Controls of this class alive in the process.
    static int LiveCount();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceLines();
    int ToPixelsX(double twips) const;
    int ToPixelsY(double twips) const;

    DirectionEnum DirectionValue = Horizontal;
    OleColor BackColorValue = DefaultBackColor;
    BackStyleEnum BackStyleValue = Opaque;
    double WidthTwips = 0;
    double HeightTwips = 0;
    Line Lines[2];
};

/*
 * Tests a control that draws a dark and a light line side by side, from its geometry up to its use
 * as a plugin. Size and direction determine the two lines, which are kept in twips (1/1440 inch)
 * and compared directly, while the drawing tests render into an image and look for pixel rows or
 * columns of one colour. Properties travel through a variant map that leaves out defaults. The
 * last test reaches the control through its factory and property names, and checks the live count
 * that governs unloading.
 */
#include "Etchline.h"
#include "ControlFactory.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QPluginLoader>
#include <gtest/gtest.h>
#include <memory>

namespace {

class EtchlineTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because Qt widgets cannot be created without
    // an application object.
    static void SetUpTestSuite() { EnsureGuiApplication(); }
};

using Line = Etchline::Line;

TEST_F(EtchlineTest, NewControlIsHorizontalDefaultSizedWithCentredLines)
{
    Etchline control;
    EXPECT_EQ(control.Direction(), Etchline::Horizontal);
    EXPECT_EQ(control.BackStyle(), Etchline::Opaque);
    EXPECT_EQ(control.BackColor(), 0x8000000Fu);
    EXPECT_DOUBLE_EQ(control.TwipsWidth(), 2000.0);
    EXPECT_DOUBLE_EQ(control.TwipsHeight(), 255.0);
    // The dark line lies at half the height, 255 / 2 = 127.5, and the light one 20 twips further,
    // at 147.5. The colours are OLE system colours: a high byte of 0x80 with an index in the low
    // byte.
    EXPECT_EQ(control.Line1(), (Line { 0, 127.5, 2000, 127.5, 0x80000003u }));
    EXPECT_EQ(control.Line2(), (Line { 0, 147.5, 2000, 147.5, 0x80000005u }));
}

TEST_F(EtchlineTest, DirectionSetsDefaultSizeAndMovesLines)
{
    Etchline control;
    control.SetDirection(Etchline::Vertical);
    EXPECT_EQ(control.Direction(), Etchline::Vertical);
    EXPECT_DOUBLE_EQ(control.TwipsWidth(), 255.0);
    EXPECT_DOUBLE_EQ(control.TwipsHeight(), 2000.0);
    EXPECT_EQ(control.Line1(), (Line { 127.5, 0, 127.5, 2000, 0x80000003u }));
    EXPECT_EQ(control.Line2(), (Line { 147.5, 0, 147.5, 2000, 0x80000005u }));

    // Back to horizontal: the horizontal default size again, lines across.
    control.SetTwipsSize(900, 700);
    control.SetDirection(Etchline::Horizontal);
    EXPECT_DOUBLE_EQ(control.TwipsWidth(), 2000.0);
    EXPECT_DOUBLE_EQ(control.TwipsHeight(), 255.0);
    EXPECT_EQ(control.Line1(), (Line { 0, 127.5, 2000, 127.5, 0x80000003u }));
}

// A direction that is neither horizontal nor vertical has no line layout, so the last positions
// stay, even when the size changes afterwards.
TEST_F(EtchlineTest, UnknownDirectionIsStoredButChangesNothing)
{
    Etchline control;
    control.SetTwipsSize(5415, 150);
    const Line line1 = control.Line1();
    const Line line2 = control.Line2();

    control.SetDirection(2);
    EXPECT_EQ(static_cast<int>(control.Direction()), 2);
    EXPECT_DOUBLE_EQ(control.TwipsWidth(), 5415.0);
    EXPECT_DOUBLE_EQ(control.TwipsHeight(), 150.0);
    EXPECT_EQ(control.Line1(), line1);
    EXPECT_EQ(control.Line2(), line2);

    // Later resizes leave the lines where they are, too.
    control.SetTwipsSize(3000, 600);
    EXPECT_EQ(control.Line1(), line1);
    EXPECT_EQ(control.Line2(), line2);
}

TEST_F(EtchlineTest, StretchedControlKeepsLinesCentredAcrossFullWidth)
{
    struct Case {
        int Direction;
        double W, H;
        Line Line1, Line2;
    };
    // The 20 twip distance is fixed and not clipped to the control: at a width of 31 the dark line
    // is at 15.5 and the light one at 35.5, beyond the edge.
    const Case cases[] = {
        { 0, 5415, 150, { 0, 75, 5415, 75, 0x80000003u }, { 0, 95, 5415, 95, 0x80000005u } },
        { 0, 333, 101, { 0, 50.5, 333, 50.5, 0x80000003u }, { 0, 70.5, 333, 70.5, 0x80000005u } },
        { 1, 150, 5415, { 75, 0, 75, 5415, 0x80000003u }, { 95, 0, 95, 5415, 0x80000005u } },
        { 1, 31, 400, { 15.5, 0, 15.5, 400, 0x80000003u }, { 35.5, 0, 35.5, 400, 0x80000005u } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Direction << " " << c.W << "x" << c.H);
        Etchline control;
        // Direction comes before size, because SetDirection applies a default size and would
        // overwrite the one under test.
        control.SetDirection(c.Direction);
        control.SetTwipsSize(c.W, c.H);
        EXPECT_EQ(control.Line1(), c.Line1);
        EXPECT_EQ(control.Line2(), c.Line2);
    }
}

TEST_F(EtchlineTest, HostResizeInPixelsMovesLines)
{
    Etchline control;
    // Qt holds back the resize event of a hidden widget, so the control is shown before it is
    // resized.
    control.show();
    control.resize(300, 30);
    QCoreApplication::processEvents();
    // The expected values follow the screen's resolution. At 96 dpi, 300 x 30 pixels are 4500 x
    // 450 twips, which puts the lines at 225 and 245.
    const double w = 300 * 1440.0 / control.logicalDpiX();
    const double h = 30 * 1440.0 / control.logicalDpiY();
    EXPECT_DOUBLE_EQ(control.TwipsWidth(), w);
    EXPECT_DOUBLE_EQ(control.TwipsHeight(), h);
    EXPECT_DOUBLE_EQ(control.Line1().Y1, h / 2);
    EXPECT_DOUBLE_EQ(control.Line2().Y1, h / 2 + 20);
    EXPECT_DOUBLE_EQ(control.Line1().X2, w);
}

TEST_F(EtchlineTest, PropertyBagRoundTrip)
{
    // All at defaults: nothing needs storing, and loading gives the same control.
    Etchline fresh;
    QVariantMap bag;
    fresh.WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty());

    Etchline loaded;
    // Starts away from the defaults, so that keys absent from the bag must reset a property and
    // not merely leave it alone.
    loaded.SetDirection(Etchline::Vertical);
    loaded.SetBackColor(0x000000FFu);
    loaded.SetBackStyle(Etchline::Transparent);
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Direction(), fresh.Direction());
    EXPECT_EQ(loaded.BackColor(), fresh.BackColor());
    EXPECT_EQ(loaded.BackStyle(), fresh.BackStyle());
    EXPECT_DOUBLE_EQ(loaded.TwipsWidth(), fresh.TwipsWidth());
    EXPECT_DOUBLE_EQ(loaded.TwipsHeight(), fresh.TwipsHeight());
    EXPECT_EQ(loaded.Line1(), fresh.Line1());
    EXPECT_EQ(loaded.Line2(), fresh.Line2());

    // Changed values are stored and read back; reading Direction applies its size.
    Etchline changed;
    changed.SetBackColor(0x00336699u);
    changed.SetBackStyle(Etchline::Transparent);
    changed.SetDirection(Etchline::Vertical);
    QVariantMap stored;
    changed.WriteProperties(stored);
    EXPECT_EQ(stored.value("BackColor").toUInt(), 0x00336699u);
    EXPECT_EQ(stored.value("BackStyle").toInt(), 0);
    EXPECT_EQ(stored.value("Direction").toInt(), 1);

    Etchline again;
    again.ReadProperties(stored);
    EXPECT_EQ(again.BackColor(), 0x00336699u);
    EXPECT_EQ(again.BackStyle(), Etchline::Transparent);
    EXPECT_EQ(again.Direction(), Etchline::Vertical);
    EXPECT_DOUBLE_EQ(again.TwipsWidth(), 255.0);
    EXPECT_DOUBLE_EQ(again.TwipsHeight(), 2000.0);
}

// A failed conversion in QVariant yields 0, which must not slip through as a value: 0 would be
// black for BackColor and Transparent for BackStyle.
TEST_F(EtchlineTest, UnreadableBagValuesTakeDefaults)
{
    Etchline control;
    control.ReadProperties(
        { { "BackColor", "not a colour" }, { "BackStyle", QVariant() }, { "Direction", "x" } });
    EXPECT_EQ(control.BackColor(), 0x8000000Fu);
    EXPECT_EQ(control.BackStyle(), Etchline::Opaque);
    EXPECT_EQ(control.Direction(), Etchline::Horizontal);
    EXPECT_DOUBLE_EQ(control.TwipsHeight(), 255.0);
}

TEST_F(EtchlineTest, OleColoursTranslate)
{
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(1, 2, 3));
    palette.setColor(QPalette::Dark, QColor(4, 5, 6));
    palette.setColor(QPalette::Base, QColor(7, 8, 9));
    palette.setColor(QPalette::Highlight, QColor(10, 11, 12));
    struct Case {
        uint32_t Ole;
        QColor Expected;
    };
    // The high byte tells the kind: 0x00 and 0x02 hold a direct colour, 0x80 a system index looked
    // up in the palette. In 0x00336699 the low byte 0x99 is red, 0x66 green and 0x33 blue.
    const Case cases[] = {
        { 0x000000FFu, QColor(255, 0, 0) }, // bytes are BB GG RR
        { 0x00FF0000u, QColor(0, 0, 255) }, { 0x00336699u, QColor(0x99, 0x66, 0x33) },
        { 0x02336699u, QColor(0x99, 0x66, 0x33) }, { 0x8000000Fu, QColor(1, 2, 3) }, // button face
        { 0x80000003u, QColor(4, 5, 6) }, // the dark line
        { 0x80000005u, QColor(7, 8, 9) }, // the light line
        { 0x8000000Du, QColor(10, 11, 12) }, // highlight
        { 0x800000FFu, QColor(1, 2, 3) }, // no such index: button face
        { 0x12345678u, QColor(1, 2, 3) }, // not a colour: button face
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Ole);
        EXPECT_EQ(Etchline::TranslateColor(c.Ole, palette), c.Expected);
    }
}

// Renders the control onto a magenta canvas with distinct palette colours.
QImage Render(Etchline& control)
{
    QPalette palette;
    palette.setColor(QPalette::Button, Qt::green);
    palette.setColor(QPalette::Dark, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    control.setPalette(palette);
    QImage image(control.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    // Empty render flags stop Qt from painting the window background itself, so pixels that stay
    // magenta are ones the control did not paint.
    control.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The rows (or columns) whose every pixel has the colour.
std::vector<int> FullLines(const QImage& image, QColor colour, bool rows)
{
    std::vector<int> found;
    const int outer = rows ? image.height() : image.width();
    const int inner = rows ? image.width() : image.height();
    for (int i = 0; i < outer; ++i) {
        bool all = true;
        // The inner loop ends at the first pixel of another colour; i walks the rows or columns
        // being tested and j runs along one of them.
        for (int j = 0; j < inner && all; ++j)
            all = image.pixelColor(rows ? j : i, rows ? i : j) == colour;
        if (all)
            found.push_back(i);
    }
    return found;
}

TEST_F(EtchlineTest, DrawsDarkThenLightLineInTheMiddle)
{
    for (int direction : { 0, 1 }) {
        SCOPED_TRACE(direction);
        Etchline control;
        control.SetDirection(direction);
        // At 96 dpi, 150 twips are 10 pixels: the dark line falls at 75 / 15 = 5 and the light one
        // at 95 / 15 = 6.3, so both are visible and next to each other.
        if (direction == 0)
            control.SetTwipsSize(5415, 150);
        const bool rows = direction == 0;
        const QImage image = Render(control);
        const auto dark = FullLines(image, Qt::black, rows);
        const auto light = FullLines(image, Qt::white, rows);
        const auto face = FullLines(image, Qt::green, rows);
        // Asserted rather than expected, because the first elements are read below.
        ASSERT_EQ(dark.size(), 1u);
        ASSERT_EQ(light.size(), 1u);
        EXPECT_LT(dark[0], light[0]);
        const int extent = rows ? image.height() : image.width();
        EXPECT_LE(std::abs(dark[0] - extent / 2), 1);
        EXPECT_EQ(int(face.size()), extent - 2); // the rest is the back colour
    }
}

TEST_F(EtchlineTest, TransparentControlLeavesBackgroundAlone)
{
    Etchline control;
    control.SetBackStyle(Etchline::Transparent);
    const QImage image = Render(control);
    // Even when transparent the control draws its two lines, hence two rows fewer than the height.
    EXPECT_EQ(FullLines(image, Qt::magenta, true).size(), size_t(image.height() - 2));
    EXPECT_TRUE(FullLines(image, Qt::green, true).empty());
}

TEST_F(EtchlineTest, FactoryLoadsByPluginAndCreatesControls)
{
    QPluginLoader loader(QStringLiteral(ETCHLINE_LIBRARY_FILE));
    const QJsonObject meta = loader.metaData().value("MetaData").toObject();
    EXPECT_EQ(meta.value("ProgId").toString(), "EtchlineProject.Etchline");
    EXPECT_EQ(meta.value("Interface").toString(), "_Etchline");
    const QJsonObject enums = meta.value("Enums").toObject();
    EXPECT_EQ(enums.value("DirectionEnum").toObject().value("Vertical").toInt(), 1);
    EXPECT_EQ(enums.value("BackStyleEnum").toObject().value("Opaque").toInt(), 1);

    auto* factory = qobject_cast<ControlFactory*>(loader.instance());
    ASSERT_NE(factory, nullptr) << loader.errorString().toStdString();
    EXPECT_EQ(factory->ProgId(), "EtchlineProject.Etchline");

    // Controls may already be alive, so the counts are compared with this one. The test and the
    // plugin must share a single counter for that to work.
    const int before = Etchline::LiveCount();
    auto widget = std::unique_ptr<QWidget>(factory->CreateControl(nullptr, { { "Direction", 1 } }));
    ASSERT_NE(widget, nullptr);
    EXPECT_FALSE(factory->CanUnloadNow());
    EXPECT_EQ(Etchline::LiveCount(), before + 1);

    // A host sees the control through its properties only.
    EXPECT_EQ(widget->property("Direction").toInt(), 1);
    EXPECT_EQ(widget->property("BackColor").toUInt(), 0x8000000Fu);
    widget->setProperty("Direction", 2);
    EXPECT_EQ(widget->property("Direction").toInt(), 2);
    widget->setProperty("BackColor", 0x00102030u);
    // BackStyle is still at its default and therefore absent, while the unknown direction 2 is
    // saved as it stands.
    EXPECT_EQ(factory->SaveControl(widget.get()),
        (QVariantMap { { "BackColor", 0x00102030u }, { "Direction", 2 } }));

    // The test owns the widget, which was created without a parent; deleting it must lower the
    // count before the factory may report that it can unload.
    widget.reset();
    EXPECT_EQ(Etchline::LiveCount(), before);
    EXPECT_EQ(factory->CanUnloadNow(), before == 0);
}

} // namespace

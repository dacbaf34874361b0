/*
 * Tests the message box in layers: first the functions that split a style number into buttons,
 * marker and focus and compute a layout in twips from measured sizes, then the real window built
 * from them. Buttons are indexed from right to left, so index 0 is the rightmost one and has the
 * focus unless the style says otherwise. A result of 0 means not yet answered, and only a button
 * press changes it. Further tests compare the box with ScriptedOperator, which must agree on
 * buttons and default, and check the twips conversion that the window sizes rest on.
 */
#include "ui/MessBox.h"
#include "core/Operator.h"
#include "core/ScriptedOperator.h"
#include "support/GuiApp.h"
#include "ui/Twips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {

void PressKey(QWidget* target, int key)
{
    // ASSERT_NE leaves only this helper, which is enough to keep the event from being sent to a
    // null widget.
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// Joins the captions in index order, so the strings read from the rightmost button to the left,
// with "-" for a hidden one.
QStringList Captions(const MessBoxLayout& l)
{
    QStringList out;
    for (size_t i = 0; i < 3; ++i)
        out << (l.ButtonVisible[i] ? l.Captions[i] : QStringLiteral("-"));
    return out;
}

TEST(MessBoxStyle, BinaryHelpers)
{
    struct Case {
        qint64 Value;
        int Digits;
        const char* Bits;
        int DigitsAfter;
    };
    // The digit count goes in as a minimum width and comes back as the real length: 3 with 4
    // digits is padded to "0011", while 5 with 1 digit grows to "101" and returns 3.
    const Case cases[] = {
        { 0, 1, "0", 1 },
        { 1, 1, "1", 1 },
        { 5, 1, "101", 3 },
        { 16, 1, "10000", 5 },
        { 3, 4, "0011", 4 },
        { 36, 1, "100100", 6 },
        { 4095, 1, "111111111111", 12 },
    };
    for (const auto& c : cases) {
        // A copy, because DecToBin writes the new length into its argument and the case is const.
        int digits = c.Digits;
        EXPECT_EQ(DecToBin(c.Value, digits), QString::fromLatin1(c.Bits)) << c.Value;
        EXPECT_EQ(digits, c.DigitsAfter) << c.Value;
    }
    // The blank is skipped, not read as a zero: "101" is 5, whereas "1001" would be 9.
    EXPECT_EQ(BinToDec(QStringLiteral("1 01")), QStringLiteral("5"));
    EXPECT_EQ(BinToDec(QStringLiteral("0100")), QStringLiteral("4"));
    EXPECT_EQ(BinToDec(QString()), QStringLiteral("0"));
}

TEST(MessBoxStyle, DecodesButtonsMarkerAndFocus)
{
    struct Case {
        int Style;
        int Buttons, Marker, Focus;
    };
    // Each field is one hex digit of the style: buttons lowest, then marker, then focus. 0x213
    // thus gives buttons 3, marker 1 and focus 2, and 52, which is 0x34, gives buttons 4 and
    // marker 3. A negative style is not split: -1 comes back whole as the buttons, with the other
    // two at 0.
    const Case cases[] = {
        { 0, 0, 0, 0 },
        { 4, 4, 0, 0 },
        { 15, 15, 0, 0 },
        { 16, 0, 1, 0 },
        { 19, 3, 1, 0 },
        { 36, 4, 2, 0 },
        { 52, 4, 3, 0 },
        { 64, 0, 4, 0 },
        { 65, 1, 4, 0 },
        { 0x213, 3, 1, 2 },
        { 0x104, 4, 0, 1 },
        { 0x1234, 4, 3, 2 }, // only the low 12 bits count
        { -1, -1, 0, 0 },
    };
    for (const auto& c : cases) {
        const MessBoxStyle s = DecodeMessBoxStyle(c.Style);
        EXPECT_EQ(s.Buttons, c.Buttons) << "style " << c.Style;
        EXPECT_EQ(s.Marker, c.Marker) << "style " << c.Style;
        EXPECT_EQ(s.Focus, c.Focus) << "style " << c.Style;
    }
}

TEST(MessBoxStyle, TitleMarkers)
{
    EXPECT_EQ(MessBoxTitle(0, QStringLiteral("Note")), QStringLiteral(" Note"));
    // The title is trimmed, then gets one leading space, and two more stand before a marker.
    EXPECT_EQ(MessBoxTitle(16, QStringLiteral("  Error  ")), QStringLiteral(" Error  <Critical>"));
    EXPECT_EQ(MessBoxTitle(36, QStringLiteral("Log")), QStringLiteral(" Log  < ? >"));
    EXPECT_EQ(MessBoxTitle(48, QStringLiteral("Warning")), QStringLiteral(" Warning  < ! >"));
    EXPECT_EQ(MessBoxTitle(65, QStringLiteral("DC Gain")), QStringLiteral(" DC Gain  <Info>"));
    // Marker 5 has no tag, so just the title is left.
    EXPECT_EQ(MessBoxTitle(5 * 16, QStringLiteral("X")), QStringLiteral(" X"));
    // With an empty title, the leading space and the two before the marker add up to three.
    EXPECT_EQ(MessBoxTitle(16, QString()), QStringLiteral("   <Critical>"));
}

TEST(MessBoxLayoutRules, ButtonSetsWidthsAndPositions)
{
    struct Case {
        int Style;
        int LabelWidth;
        int Width;
        int ShownLabelWidth;
        std::array<int, 3> Left;
        const char* Buttons; // right to left, "-" hidden
        int Focus;
    };
    // The label is widened to at least 1115 twips for one button and 1200 more for each further
    // one, and the window is 310 wider than the label. The first button starts 1305 left of the
    // window's right edge and the next ones 1200 apart. For style 4 and a label of 4000, that
    // gives a width of 4310 and buttons at 3005, 1805 and 605. Hidden buttons get positions too,
    // which is where the negative numbers come from.
    const Case cases[] = {
        { 0, 900, 1425, 1115, { 120, -1080, -2280 }, "OK - -", 0 },
        { 1, 900, 2625, 2315, { 1320, 120, -1080 }, "Cancel OK -", 0 },
        { 2, 900, 3825, 3515, { 2520, 1320, 120 }, "Ignore Retry Abort", 0 },
        { 19, 900, 3825, 3515, { 2520, 1320, 120 }, "Cancel No Yes", 0 },
        { 36, 900, 2625, 2315, { 1320, 120, -1080 }, "No Yes -", 0 },
        { 5, 900, 2625, 2315, { 1320, 120, -1080 }, "Cancel Retry -", 0 },
        { 0, 1115, 1425, 1115, { 120, -1080, -2280 }, "OK - -", 0 }, // not wider than the minimum
        { 0, 1116, 1426, 1116, { 121, -1079, -2279 }, "OK - -", 0 },
        { 4, 4000, 4310, 4000, { 3005, 1805, 605 }, "No Yes -", 0 },
        { 0x103, 900, 3825, 3515, { 2520, 1320, 120 }, "Cancel No Yes", 1 }, // focus on No
        { 0x203, 900, 3825, 3515, { 2520, 1320, 120 }, "Cancel No Yes", 2 }, // focus on Yes
        // Codes no caller passes: a plain OK box, focus on a hidden button ignored.
        { 6, 900, 1425, 1115, { 120, -1080, -2280 }, "OK - -", 0 },
        { 15, 900, 1425, 1115, { 120, -1080, -2280 }, "OK - -", 0 },
        { 0x200, 900, 1425, 1115, { 120, -1080, -2280 }, "OK - -", 0 },
        { 0x204, 900, 2625, 2315, { 1320, 120, -1080 }, "No Yes -", 0 },
        { 0xF01, 900, 2625, 2315, { 1320, 120, -1080 }, "Cancel OK -", 0 },
        { -7, 900, 1425, 1115, { 120, -1080, -2280 }, "OK - -", 0 },
    };
    for (const auto& c : cases) {
        // The label height of 195 and title width of 100 stay under their limits, so only style
        // and label width decide the result.
        const MessBoxLayout l = LayOutMessBox(c.Style, QStringLiteral("T"), c.LabelWidth, 195, 100);
        EXPECT_EQ(l.OuterWidth, c.Width) << "style " << c.Style << " label " << c.LabelWidth;
        EXPECT_EQ(l.LabelWidth, c.ShownLabelWidth) << "style " << c.Style;
        EXPECT_EQ(l.FrameWidth, c.Width);
        EXPECT_EQ(l.LineRight, c.Width);
        EXPECT_EQ(l.ButtonLeft, c.Left) << "style " << c.Style;
        EXPECT_EQ(Captions(l).join(QLatin1Char(' ')), QString::fromLatin1(c.Buttons)) << "style " << c.Style;
        // Style 0x204 asks for the third button where two are shown, and 0xF01 for index 15 where
        // three exist. Both fall back to index 0.
        EXPECT_EQ(l.FocusIndex, c.Focus) << "style " << c.Style;
        // Single line: the design heights stay.
        EXPECT_EQ(l.ButtonTop, 600);
        EXPECT_EQ(l.OuterHeight, 1530);
        EXPECT_EQ(l.FrameHeight, 495);
    }
}

TEST(MessBoxLayoutRules, HeightFollowsAMultiLineLabel)
{
    struct Case {
        int LabelHeight;
        int Top, Outer, Frame;
    };
    // Above 255 the button top is the label height plus 345, the outer height plus 1275 and the
    // frame plus 240. A height of 390 gives 735, 1665 and 630. At 255 the same sums give the
    // one-line values, so the layout grows without a jump.
    const Case cases[] = {
        { 195, 600, 1530, 495 },
        { 255, 600, 1530, 495 }, // not higher than 255: still one line
        { 256, 601, 1531, 496 },
        { 390, 735, 1665, 630 },
        { 1170, 1515, 2445, 1410 },
    };
    for (const auto& c : cases) {
        const MessBoxLayout l = LayOutMessBox(1, QStringLiteral("T"), 500, c.LabelHeight, 100);
        EXPECT_EQ(l.ButtonTop, c.Top) << c.LabelHeight;
        EXPECT_EQ(l.OuterHeight, c.Outer) << c.LabelHeight;
        EXPECT_EQ(l.FrameHeight, c.Frame) << c.LabelHeight;
        // The client height leaves out 405 twips of the outer height.
        EXPECT_EQ(l.ClientHeight(), c.Outer - 405);
    }
}

TEST(MessBoxLayoutRules, LongTitleWidensTheWindow)
{
    // The title width has the same lower limit as the label: 1115 still fits the smallest window,
    // and one twip more widens it by one.
    EXPECT_EQ(LayOutMessBox(0, QStringLiteral("T"), 500, 195, 1115).OuterWidth, 1425);
    EXPECT_EQ(LayOutMessBox(0, QStringLiteral("T"), 500, 195, 1116).OuterWidth, 1426);
    const MessBoxLayout wide = LayOutMessBox(0, QStringLiteral("T"), 500, 195, 5000);
    EXPECT_EQ(wide.OuterWidth, 5310);
    EXPECT_EQ(wide.ButtonLeft[0], 5310 - 1305);
    EXPECT_EQ(wide.FrameWidth, 5310);
    // A wide label wins over a shorter title.
    EXPECT_EQ(LayOutMessBox(3, QStringLiteral("T"), 6000, 195, 5000).OuterWidth, 6310);
}

class MessBoxWindow : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(MessBoxWindow, ShortOkMessage)
{
    MessBox box(QStringLiteral("Done."), 0, QStringLiteral("Veriscope"));
    const MessBoxLayout& l = box.Layout();
    EXPECT_EQ(l.OuterWidth, 1425);
    EXPECT_EQ(l.ButtonLeft[0], 120);
    EXPECT_EQ(box.windowTitle(), QStringLiteral(" Veriscope"));
    EXPECT_EQ(box.Button(0)->text(), QStringLiteral("OK"));
    // The box has not been shown, so isVisible() would be false for every button. isVisibleTo()
    // tells whether this one would appear along with the box.
    EXPECT_FALSE(box.Button(1)->isVisibleTo(&box));
    EXPECT_FALSE(box.Button(2)->isVisibleTo(&box));
    // The widgets carry the twips layout in pixels of the screen's DPI.
    EXPECT_EQ(box.Button(0)->x(), TwipsToPixelsX(120));
    EXPECT_EQ(box.Button(0)->y(), TwipsToPixelsY(600));
    EXPECT_EQ(box.Button(0)->width(), TwipsToPixelsX(1095));
    // The widget's own size excludes the window frame, so 90 twips of width and 405 of height are
    // taken off the outer size.
    EXPECT_EQ(box.width(), TwipsToPixelsX(1425 - 90));
    EXPECT_EQ(box.height(), TwipsToPixelsY(1530 - 405));
    EXPECT_EQ(box.MessageLabel()->x(), TwipsToPixelsX(120));
    EXPECT_EQ(box.MessageLabel()->width(), TwipsToPixelsX(1115));
    EXPECT_LE(l.LabelHeight, 255);
    EXPECT_EQ(box.MessageArea()->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(MessBoxWindow, SeveralLinesMakeItTaller)
{
    MessBox one(QStringLiteral("Connect the calibrator."), 1, QStringLiteral("DC Gain"));
    MessBox three(
        QStringLiteral("Connect the calibrator\nto CH1\nthen press OK."), 1, QStringLiteral("DC Gain"));
    MessBox crlf(
        QStringLiteral("Connect the calibrator\r\nto CH1\r\nthen press OK."), 1, QStringLiteral("DC Gain"));
    const MessBoxLayout& l = three.Layout();
    EXPECT_GT(l.LabelHeight, 255);
    // Three lines should measure about three times one line, with 30 twips of slack.
    EXPECT_GE(l.LabelHeight, 3 * one.Layout().LabelHeight - 30);
    EXPECT_EQ(l.ButtonTop, l.LabelHeight + 345);
    EXPECT_EQ(l.FrameHeight, l.LabelHeight + 240);
    EXPECT_EQ(l.OuterHeight, l.ButtonTop + 930);
    EXPECT_EQ(three.Button(0)->y(), TwipsToPixelsY(l.LabelHeight + 345));
    EXPECT_EQ(three.MessageArea()->height(), TwipsToPixelsY(l.LabelHeight + 240));
    // Windows line ends must give the same height as plain ones, and no carriage return may be
    // left in the label.
    EXPECT_EQ(crlf.Layout().LabelHeight, l.LabelHeight);
    EXPECT_EQ(crlf.MessageLabel()->text().count(QLatin1Char('\r')), 0);
}

TEST_F(MessBoxWindow, WideTextAndLongTitle)
{
    // 120 wide letters push the label past its minimum of 1115, so the text and not the button
    // sets the window width.
    const QString longText(120, QLatin1Char('W'));
    MessBox wideText(longText, 0, QStringLiteral("T"));
    EXPECT_GT(wideText.Layout().LabelWidth, 1115);
    EXPECT_EQ(wideText.Layout().OuterWidth, wideText.Layout().LabelWidth + 310);

    const QString shortTitle = QStringLiteral("Rear Panel");
    const QString longTitle
        = QStringLiteral("Long Term Sample Rate and Delay Time, second pass over every channel");
    MessBox narrow(QStringLiteral("OK?"), 0, shortTitle);
    MessBox wide(QStringLiteral("OK?"), 0, longTitle);
    EXPECT_EQ(narrow.Layout().OuterWidth, 1425);
    EXPECT_GT(wide.Layout().CaptionWidth, narrow.Layout().CaptionWidth);
    EXPECT_GT(wide.Layout().OuterWidth, 1425);
    // Here the title is the widest part, so the window is its measured width plus 310, and the
    // button keeps its distance from the right edge.
    EXPECT_EQ(wide.Layout().OuterWidth, wide.Layout().CaptionWidth + 310);
    EXPECT_EQ(wide.Button(0)->x(), TwipsToPixelsX(wide.Layout().OuterWidth - 1305));
}

TEST_F(MessBoxWindow, TextShowsAsItIs)
{
    const QString text = QStringLiteral("Fluke 5100 & SG 5030 <b>not</b> found");
    MessBox box(text, 48, QStringLiteral("Setup"));
    EXPECT_EQ(box.MessageLabel()->text(), text);
    EXPECT_EQ(box.MessageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(box.windowTitle(), QStringLiteral(" Setup  < ! >"));
}

TEST_F(MessBoxWindow, KeysPressTheFocusedButton)
{
    struct Case {
        int Style;
        QList<int> Keys; // the last one answers
        int Answer;
    };
    // Escape does not cancel. Like Enter, it presses whichever button has the focus, so 0x104,
    // which starts on Yes, answers Yes. Style 35 shows Cancel, No and Yes from right to left: one
    // Left reaches No, two reach Yes and a third wraps to Cancel, while Right from Cancel wraps to
    // Yes.
    const Case cases[] = {
        { 36, { Qt::Key_Return }, ButtonNo },
        { 36, { Qt::Key_Escape }, ButtonNo },
        { 36, { Qt::Key_Enter }, ButtonNo },
        { 0, { Qt::Key_Escape }, ButtonOk },
        { 19, { Qt::Key_Escape }, ButtonCancel },
        { 1, { Qt::Key_Return }, ButtonCancel },
        { 2, { Qt::Key_Return }, ButtonIgnore },
        { 0x104, { Qt::Key_Escape }, ButtonYes },
        { 35, { Qt::Key_Left, Qt::Key_Return }, ButtonNo },
        { 35, { Qt::Key_Left, Qt::Key_Left, Qt::Key_Return }, ButtonYes },
        { 35, { Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return }, ButtonCancel }, // wraps
        { 35, { Qt::Key_Right, Qt::Key_Escape }, ButtonYes },
        { 36, { Qt::Key_Up, Qt::Key_Return }, ButtonYes },
        { 36, { Qt::Key_Down, Qt::Key_Down, Qt::Key_Return }, ButtonNo }, // only visible buttons
        { 5, { Qt::Key_Left, Qt::Key_Return }, ButtonRetry },
    };
    for (const auto& c : cases) {
        MessBox box(QStringLiteral("Question"), c.Style, QStringLiteral("Test"));
        box.show();
        for (int key : c.Keys) {
            // Checked before every key, so an arrow key that answered the box by itself would be
            // caught.
            EXPECT_EQ(box.Result(), 0) << "style " << c.Style;
            // The focused widget is looked up anew for each key, because the arrow keys move the
            // focus.
            PressKey(box.focusWidget(), key);
        }
        EXPECT_EQ(box.Result(), c.Answer) << "style " << c.Style;
        EXPECT_FALSE(box.isVisible()) << "style " << c.Style;
    }
}

// The unattended runner answers for the box without showing it: the buttons
// it takes a style to have, and the one Enter presses, are the box's own.
TEST_F(MessBoxWindow, ScriptedAnswersKnowTheBoxesButtonsAndDefault)
{
    // The list goes beyond the usual styles: 9 lies outside the button sets 0 to 5, and 0x204 puts
    // the focus on a button that is not shown. The fallbacks have to match as well.
    for (const int style :
        { 0, 1, 2, 3, 4, 5, 9, 16, 20, 35, 36, 49, 65, 0x103, 0x104, 0x202, 0x203, 0x204 }) {
        const std::array<QString, 3> captions = MessBoxCaptions(DecodeMessBoxStyle(style).Buttons);
        // Slots without a caption count as 0, so the comparison covers which buttons are absent as
        // well as which are there.
        std::array<int, 3> codes {};
        for (size_t i = 0; i < 3; ++i)
            codes[i] = captions[i].isEmpty() ? 0 : MessBoxButtonCode(captions[i]);
        EXPECT_EQ(ScriptedOperator::Buttons(style), codes) << "style " << style;
        MessBox box(QStringLiteral("Question"), style, QStringLiteral("Test"));
        box.show();
        PressKey(box.focusWidget(), Qt::Key_Return);
        EXPECT_EQ(box.Result(), ScriptedOperator::DefaultButton(style)) << "style " << style;
    }
}

TEST_F(MessBoxWindow, InitialFocus)
{
    struct Case {
        int Style;
        const char* Focused;
    };
    // 0x204 asks for the third button, but style 4 shows only two, so the focus stays on No.
    const Case cases[] = { { 36, "No" }, { 19, "Cancel" }, { 1, "Cancel" }, { 0, "OK" }, { 65, "Cancel" },
        { 0x103, "No" }, { 0x203, "Yes" }, { 0x204, "No" } };
    for (const auto& c : cases) {
        MessBox box(QStringLiteral("Question"), c.Style, QStringLiteral("Test"));
        box.show();
        // focusWidget() gives the child that holds the focus within this window, even if the
        // window itself is not the active one.
        auto* focused = qobject_cast<QPushButton*>(box.focusWidget());
        ASSERT_NE(focused, nullptr) << "style " << c.Style;
        EXPECT_EQ(focused->text(), QString::fromLatin1(c.Focused)) << "style " << c.Style;
        // Ends the box through a button, since close() leaves an unanswered one open.
        box.Press(0);
    }
}

TEST_F(MessBoxWindow, OnlyAButtonClosesIt)
{
    MessBox box(QStringLiteral("Continue?"), 4, QStringLiteral("Test"));
    box.show();
    // The close request must be refused: the box stays up with no result, so a caller can't be
    // left without an answer.
    box.close();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.Result(), 0);
    // In style 4 index 0 is No, so index 1, to its left, is Yes.
    box.Button(1)->click();
    EXPECT_EQ(box.Result(), ButtonYes);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(MessBoxWindow, ShowMessBoxIsModalAndReturnsTheAnswer)
{
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    QString seenTitle;
    bool seenModal = false;
    // Queued before the call, because ShowMessBox blocks until the box is answered. The timer then
    // fires inside the modal loop, when the box is already up.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<MessBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenModal = box->isModal() && box->parentWidget() == &owner;
        box->Button(2)->click(); // "Abort"
    });
    // Style 18 is 16 + 2: the critical marker with Ignore, Retry and Abort from right to left,
    // which puts Abort at index 2.
    EXPECT_EQ(
        ShowMessBox(&owner, QStringLiteral("Device timed out"), 18, QStringLiteral("GPIB")), ButtonAbort);
    EXPECT_EQ(seenTitle, QStringLiteral(" GPIB  <Critical>"));
    EXPECT_TRUE(seenModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

namespace {

TEST(Twips, ConvertThroughTheLogicalDpi)
{
    // The application must exist first, because the logical DPI is a property of its screen.
    EnsureGuiApplication();
    const double dpiX = LogicalDpiX();
    const double dpiY = LogicalDpiY();
    EXPECT_GT(dpiX, 0);
    // An inch has 1440 twips, so 1440 of them convert to exactly one DPI's worth of pixels. At 96
    // DPI a pixel is 15 twips.
    EXPECT_EQ(TwipsToPixelsX(1440), static_cast<int>(std::lround(dpiX)));
    EXPECT_EQ(TwipsToPixelsY(2880), static_cast<int>(std::lround(2 * dpiY)));
    EXPECT_EQ(PixelsToTwipsX(dpiX), 1440);
    EXPECT_EQ(PixelsToTwipsY(dpiY / 2), 720);
    EXPECT_EQ(TwipsToPixelsX(0), 0);
    // A pixel is never more than one pixel's worth of twips off on the way back.
    for (int twips : { 15, 120, 1095, 1425, 3825 }) {
        // Rounding to whole pixels loses a little on the way: at 120 DPI a pixel is 12 twips, so
        // 1095 becomes 91 pixels and comes back as 1092.
        EXPECT_NEAR(PixelsToTwipsX(TwipsToPixelsX(twips)), twips, 1440.0 / dpiX) << twips;
        EXPECT_NEAR(PixelsToTwipsY(TwipsToPixelsY(twips)), twips, 1440.0 / dpiY) << twips;
    }
}

} // namespace

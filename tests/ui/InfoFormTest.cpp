/*
 * Drives the status window through InfoWindow, which creates its form at the first text, changes
 * it in place on later calls and drops it on an empty text. A leading plus sign appends a line,
 * and other text replaces what was there. Since a change of text or timer also changes the size,
 * the fixture's two helpers recheck size and position after such steps. The timer line is tested
 * on a virtual clock, so no real time has to pass.
 */
#include "ui/InfoForm.h"
#include "support/GuiApp.h"
#include "ui/Twips.h"

#include <gtest/gtest.h>

#include "core/Clock.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {

class InfoFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Main.setGeometry(200, 150, 900, 700);
        Main.show();
    }

    void ExpectCentredOverMain(const InfoForm* form)
    {
        const QRect main = Main.frameGeometry();
        const QRect info = form->geometry();
        // One pixel of tolerance, because the centre of an even-sized rectangle falls between two
        // pixels and is rounded.
        EXPECT_NEAR(info.center().x(), main.center().x(), 1);
        EXPECT_NEAR(info.center().y(), main.center().y(), 1);
    }

    void ExpectSizedToText(const InfoForm* form)
    {
        const QLabel* text = form->InfoText();
        // With the label placed at 300 by 120 twips, the added 675 and 315 leave margins of 375 to
        // its right and 195 below it.
        EXPECT_EQ(form->WidthTwips(), PixelsToTwipsX(text->width()) + 675);
        EXPECT_EQ(form->HeightTwips(), PixelsToTwipsY(text->height()) + 315);
        EXPECT_EQ(form->width(), TwipsToPixelsX(form->WidthTwips()));
        EXPECT_EQ(form->height(), TwipsToPixelsY(form->HeightTwips()));
        EXPECT_EQ(text->pos(), QPoint(TwipsToPixelsX(300), TwipsToPixelsY(120)));
        EXPECT_GE(text->width(), text->sizeHint().width());
    }

    GuiApplicationFirst App; // before any widget
    QWidget Main;
};

TEST_F(InfoFormTest, AppendingALineMakesItTallerAndKeepsItCentred)
{
    InfoWindow info(&Main);
    EXPECT_EQ(info.Form(), nullptr);

    info.ShowInfo(QStringLiteral("Initializing TDS 544A"));
    InfoForm* form = info.Form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Text(), QStringLiteral("Initializing TDS 544A"));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowTitleHint);
    ExpectSizedToText(form);
    ExpectCentredOverMain(form);
    const int oneLine = form->HeightTwips();

    info.ShowInfo(QStringLiteral("+Please Wait ..."));
    // The pointer is compared because appending must not build a second window.
    ASSERT_EQ(info.Form(), form); // the same window, extended
    EXPECT_EQ(form->Text(), QStringLiteral("Initializing TDS 544A\nPlease Wait ..."));
    EXPECT_GT(form->HeightTwips(), oneLine);
    ExpectSizedToText(form);
    ExpectCentredOverMain(form);

    info.ShowInfo(QStringLiteral("+Self Cal in progress"));
    EXPECT_EQ(form->Text(), QStringLiteral("Initializing TDS 544A\nPlease Wait ...\nSelf Cal in progress"));

    info.ShowInfo(QString());
    EXPECT_EQ(info.Form(), nullptr);
}

TEST_F(InfoFormTest, PlusTextWithNoWindowUpShowsAnEmptyFirstLine)
{
    InfoWindow info(&Main);
    info.ShowInfo(QStringLiteral("+Self Cal in progress"));
    ASSERT_NE(info.Form(), nullptr);
    EXPECT_TRUE(info.Form()->isVisible());
    // The plus sign is dropped and the line break is still added to the old text, which is empty
    // here, so the result starts with a break.
    EXPECT_EQ(info.Form()->Text(), QStringLiteral("\nSelf Cal in progress"));
    ExpectCentredOverMain(info.Form());
}

TEST_F(InfoFormTest, AnyOtherTextReplacesAndTheWindowFollowsTheMainWindow)
{
    InfoWindow info(&Main);
    info.ShowInfo(QStringLiteral("Initializing TDS 784D\nPlease Wait ..."));
    info.ShowInfo(QStringLiteral("Please wait while the program shuts down."));
    ASSERT_NE(info.Form(), nullptr);
    EXPECT_EQ(info.Form()->Text(), QStringLiteral("Please wait while the program shuts down."));
    ExpectSizedToText(info.Form());

    // Main both moves and shrinks here. The form is expected to be centred again with the next
    // ShowInfo call.
    Main.setGeometry(50, 40, 500, 300);
    info.ShowInfo(QStringLiteral("Moved"));
    ExpectCentredOverMain(info.Form());

    // Removing twice, or before anything was shown, is harmless.
    info.ShowInfo(QString());
    info.ShowInfo(QString());
    EXPECT_EQ(info.Form(), nullptr);
    info.ShowInfo(QStringLiteral("Again"));
    ASSERT_NE(info.Form(), nullptr);
    EXPECT_EQ(info.Form()->Text(), QStringLiteral("Again"));
}

TEST_F(InfoFormTest, TimerLineCountsOnTheGivenClockUnderTheTextAndFits)
{
    VirtualClock clock;
    // Moves the clock off zero, so that elapsed time has to be measured from the given start.
    // Taken from the bare clock reading, 1000 seconds, the line would begin at 16:40 instead of
    // 0:00.
    clock.Advance(1000.0);
    InfoWindow info(&Main);
    // Without a window there is nothing to put the timer on.
    info.ShowTimer(clock, clock.Now(), 300.0);
    EXPECT_EQ(info.Form(), nullptr);

    info.ShowInfo(QStringLiteral("Please Wait ..."));
    InfoForm* form = info.Form();
    ASSERT_NE(form, nullptr);
    const int withoutTimer = form->HeightTwips();
    info.ShowTimer(clock, clock.Now(), 300.0);
    EXPECT_EQ(form->TimerText(), QStringLiteral("Elapsed 0:00 of about 5:00"));
    // The label holds text and timer line together, while Text() and TimerText() give them
    // separately.
    EXPECT_EQ(form->InfoText()->text(), QStringLiteral("Please Wait ...\nElapsed 0:00 of about 5:00"));
    EXPECT_GT(form->HeightTwips(), withoutTimer);
    ExpectSizedToText(form);
    ExpectCentredOverMain(form);
    // The ticker is found as a child of the form, so it is destroyed along with it.
    const QTimer* ticker = form->findChild<QTimer*>();
    ASSERT_NE(ticker, nullptr);
    EXPECT_TRUE(ticker->isActive());

    // A line added later goes above the timer; the text stays the callers'.
    info.ShowInfo(QStringLiteral("+Self Cal in progress - Will take approximately 5 minutes."));
    // 754 seconds are 12 minutes and 34 seconds. The elapsed time may pass the estimate of 5:00
    // and is not capped. UpdateTimer is called directly, so the new time shows without waiting for
    // a tick.
    clock.Advance(754.0);
    form->UpdateTimer();
    EXPECT_EQ(form->Text(),
        QStringLiteral("Please Wait ...\nSelf Cal in progress - Will take approximately 5 minutes."));
    EXPECT_EQ(form->InfoText()->text(),
        QStringLiteral("Please Wait ...\nSelf Cal in progress - Will take approximately 5 minutes.\nElapsed "
                       "12:34 of about 5:00"));
    ExpectSizedToText(form);
    ExpectCentredOverMain(form);

    // The timer goes with the window.
    info.ShowInfo(QString());
    info.ShowInfo(QStringLiteral("Please wait while the program shuts down."));
    // The new form starts without a timer line, even though the earlier one was still counting
    // when it was removed.
    EXPECT_EQ(info.Form()->TimerText(), QString());
    EXPECT_EQ(info.Form()->InfoText()->text(), QStringLiteral("Please wait while the program shuts down."));
}

TEST_F(InfoFormTest, TextIsPlain)
{
    InfoWindow info(&Main);
    info.ShowInfo(QStringLiteral("Initializing <i>TDS</i> & co"));
    // With plain text format the tags and the ampersand are shown as typed instead of being
    // interpreted.
    EXPECT_EQ(info.Form()->InfoText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(info.Form()->InfoText()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

} // namespace

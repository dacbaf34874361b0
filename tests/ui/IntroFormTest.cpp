/*
 * Checks the splash window: its layout around the caption, and the two ways it closes, by its
 * timer or by a mouse press. The timer is set through SetSeconds but starts only when the window
 * is shown, and closing must also stop it. The last test runs the whole sequence through Intro,
 * which blocks while the window is up, so a timer has to click from inside.
 */
#include "ui/IntroForm.h"
#include "support/GuiApp.h"
#include "ui/Twips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace {

void Click(QWidget* target)
{
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    // Only the press is sent, with no release, so the press alone has to close the window.
    QCoreApplication::sendEvent(target, &press);
}

const QString Caption = QStringLiteral("Veriscope PV - R&D build, v1.3.0 - Feb 2025 / QX");

class IntroFormTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(IntroFormTest, LayoutAndCaption)
{
    IntroForm splash(Caption);
    QLabel* label = splash.Label1();
    // The ampersand is shown, not taken for a mnemonic.
    EXPECT_EQ(label->text(), Caption);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->buddy(), nullptr);
    EXPECT_EQ(label->pos(), QPoint(TwipsToPixelsX(240), TwipsToPixelsY(240)));
    EXPECT_GE(label->width(), label->sizeHint().width());
    // The 600 twips are the label's left offset of 240 plus 360 on its right. The height, in
    // contrast, is a fixed 810.
    EXPECT_EQ(splash.WidthTwips(), PixelsToTwipsX(label->width()) + 600);
    EXPECT_EQ(splash.width(), TwipsToPixelsX(splash.WidthTwips()));
    EXPECT_EQ(splash.height(), TwipsToPixelsY(810));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);

    IntroForm shorter(QStringLiteral("Veriscope"));
    EXPECT_LT(shorter.WidthTwips(), splash.WidthTwips());
}

TEST_F(IntroFormTest, TimerStartsWhenShownAndItsTickCloses)
{
    IntroForm splash(Caption);
    splash.SetSeconds(3);
    EXPECT_EQ(splash.Timer1()->interval(), 3000);
    EXPECT_FALSE(splash.Timer1()->isActive());
    splash.show();
    EXPECT_TRUE(splash.Timer1()->isActive());

    // Cuts the three seconds down to one millisecond so that the real timeout path runs without
    // the wait.
    splash.Timer1()->setInterval(1);
    splash.Timer1()->start();
    QElapsedTimer waited;
    waited.start();
    while (splash.isVisible() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.Timer1()->isActive());
}

TEST_F(IntroFormTest, AClickOnTheWindowOrTheLabelCloses)
{
    for (bool onLabel : { false, true }) {
        IntroForm splash(Caption);
        splash.SetSeconds(3);
        splash.show();
        // A press on the label is delivered to the label first, so this case shows that it still
        // closes the window around it.
        Click(onLabel ? static_cast<QWidget*>(splash.Label1()) : &splash);
        EXPECT_FALSE(splash.isVisible()) << onLabel;
        EXPECT_FALSE(splash.Timer1()->isActive()) << onLabel;
    }
}

TEST_F(IntroFormTest, IntroShowsItModallyUnlessSecondsIsBelowOne)
{
    QWidget main;
    main.show();
    for (int seconds : { 3, 0, -2 }) {
        QString seen;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* splash = qobject_cast<IntroForm*>(QApplication::activeModalWidget());
            if (splash && splash->isVisible()) {
                seen = splash->Label1()->text();
                Click(splash);
            }
        });
        watcher.start(5);
        QElapsedTimer took;
        took.start();
        // For 0 and -2 the call returns without showing anything, so `seen` stays empty. For 3 the
        // watcher's click ends it early, which is why the limit below can be shorter than three
        // seconds.
        Intro(&main, Caption, seconds);
        QCoreApplication::processEvents();
        watcher.stop();
        EXPECT_EQ(seen, seconds >= 1 ? Caption : QString()) << seconds;
        EXPECT_LT(took.elapsed(), 2000) << seconds;
    }
}

} // namespace

/*
 * Shows message boxes and status windows through a GuiOperator, from a worker thread and from the
 * GUI thread, and checks that the windows live on the GUI thread in both cases. RunOnWorker makes
 * the call on a second thread while the calling thread pumps events. A timer runs the
 * AnswerWithEnter callback, which finds the modal box, records it in a SeenBox and presses Enter,
 * and that lets the blocked ShowMessage return.
 */
#include "ui/GuiOperator.h"

#include "support/GuiApp.h"
#include "ui/MessBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Runs `work` on a worker thread while the GUI thread keeps its event loop
// going, as the program does while a test runs. `onGui` runs from a timer on
// the GUI thread every few milliseconds, so also inside a modal window's loop.
void RunOnWorker(const std::function<void()>& work, const std::function<void()>& onGui)
{
    // Atomic because the worker sets it while the GUI thread polls it.
    std::atomic<bool> done { false };
    QTimer tick;
    if (onGui) {
        QObject::connect(&tick, &QTimer::timeout, onGui);
        tick.start(5);
    }
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    // Events have to be pumped here until the work is done, since a worker waiting for a window on
    // the GUI thread gets its answer only while this thread handles events.
    while (!done && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A std::thread must be joined before it is destroyed, or the program terminates. The join
    // also makes the results written by `work` visible to the caller.
    worker.join();
}

struct SeenBox {
    bool Seen = false;
    bool OnGuiThread = false;
    bool OwnedByMain = false;
    QString Title;
    QString Text;
};

// On the GUI thread: answers an open message box by pressing Enter on its
// focused button, recording where and how it was shown.
std::function<void()> AnswerWithEnter(SeenBox& seen, QWidget* main)
{
    // The callback keeps a reference to `seen`, so the SeenBox must outlive the timer that runs
    // it.
    return [&seen, main] {
        auto* box = qobject_cast<MessBox*>(QApplication::activeModalWidget());
        // The timer goes on ticking before, during and after the box, so ticks without a visible
        // box do nothing and only the first one that finds a box answers it.
        if (!box || !box->isVisible() || seen.Seen)
            return;
        seen.Seen = true;
        seen.OnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread()
            && box->thread() == QCoreApplication::instance()->thread();
        seen.OwnedByMain = box->parentWidget() == main;
        seen.Title = box->windowTitle();
        seen.Text = box->MessageLabel()->text();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box->focusWidget(), &enter);
    };
}

class GuiOperatorTest : public ::testing::Test {
protected:
    void SetUp() override { Main.show(); }

    // Members are destroyed in reverse order, so Main is gone before App is.
    GuiApplicationFirst App; // before any widget
    QWidget Main;
};

TEST_F(GuiOperatorTest, MessageFromAWorkerIsAnsweredOnTheGuiThread)
{
    GuiOperator op(&Main);
    SeenBox seen;
    int answer = 0;
    RunOnWorker([&] { answer = op.ShowMessage(QStringLiteral("Save the log?"), 36, QStringLiteral("Log")); },
        AnswerWithEnter(seen, &Main));
    EXPECT_TRUE(seen.Seen);
    EXPECT_TRUE(seen.OnGuiThread);
    EXPECT_TRUE(seen.OwnedByMain);
    EXPECT_EQ(seen.Title, QStringLiteral(" Log  < ? >"));
    EXPECT_EQ(seen.Text, QStringLiteral("Save the log?"));
    // Style 36 is 32 + 4: the question marker with Yes and No. No has the focus at first, so Enter
    // answers No.
    EXPECT_EQ(answer, ButtonNo);
}

TEST_F(GuiOperatorTest, EachMessageGetsAFreshWindow)
{
    GuiOperator op(&Main);
    for (int style : { 0, 19, 1 }) {
        SeenBox seen;
        int answer = 0;
        RunOnWorker([&] { answer = op.ShowMessage(QStringLiteral("Next"), style, QStringLiteral("Seq")); },
            AnswerWithEnter(seen, &Main));
        ASSERT_TRUE(seen.Seen) << style;
        // Style 0 has just OK, while 19 (16 + 3) and 1 both open with the focus on Cancel.
        EXPECT_EQ(answer, style == 0 ? ButtonOk : ButtonCancel) << style;
        QCoreApplication::processEvents();
        EXPECT_TRUE(Main.findChildren<MessBox*>().isEmpty()) << "the window is unloaded after each message";
    }
}

TEST_F(GuiOperatorTest, MessageOnTheGuiThreadItself)
{
    GuiOperator op(&Main);
    SeenBox seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, AnswerWithEnter(seen, &Main));
    // There is no worker here: ShowMessage blocks this thread, and the timer fires from inside the
    // box's own event loop.
    poll.start(5);
    EXPECT_EQ(op.ShowMessage(QStringLiteral("Self Cal passed."), 64, QStringLiteral("SPC")), ButtonOk);
    poll.stop();
    EXPECT_TRUE(seen.OnGuiThread);
    EXPECT_EQ(seen.Title, QStringLiteral(" SPC  <Info>"));
}

TEST_F(GuiOperatorTest, StatusWindowFromAWorker)
{
    GuiOperator op(&Main);
    RunOnWorker(
        [&] {
            op.ShowInfo(QStringLiteral("Initializing TDS 544A"));
            op.ShowInfo(QStringLiteral("+Please Wait ..."));
        },
        nullptr);
    // The worker has already ended, yet the window stays up, because it belongs to the GUI thread.
    ASSERT_NE(op.Info(), nullptr);
    EXPECT_TRUE(op.Info()->isVisible());
    EXPECT_EQ(op.Info()->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(op.Info()->Text(), QStringLiteral("Initializing TDS 544A\nPlease Wait ..."));
    EXPECT_EQ(op.Info()->parentWidget(), &Main);

    RunOnWorker([&] { op.ShowInfo(QString()); }, nullptr);
    EXPECT_EQ(op.Info(), nullptr);

    // On the GUI thread the call works directly.
    op.ShowInfo(QStringLiteral("Please wait while the program shuts down."));
    ASSERT_NE(op.Info(), nullptr);
    EXPECT_EQ(op.Info()->Text(), QStringLiteral("Please wait while the program shuts down."));
}

} // namespace

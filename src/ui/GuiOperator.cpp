/*
 * Carries out the operator's calls on the GUI thread, whichever thread they come from. Message
 * boxes, dialogs and status updates pass through OnGuiThread, which blocks the caller until the
 * work is done, so answers can be returned through local variables.
 */
#include "ui/GuiOperator.h"

#include "ui/CommonDialog.h"
#include "ui/MessBox.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

// The direct call is required on the GUI thread: a blocking queued call to one's own thread would
// deadlock. Because the caller waits, the lambdas may capture its locals by reference.
template <typename Work> void GuiOperator::OnGuiThread(Work&& work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The worker waits here; the GUI thread runs the call from its event loop.
    QMetaObject::invokeMethod(this, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

GuiOperator::GuiOperator(QWidget* mainWindow)
    : Main(mainWindow)
    , Status(mainWindow)
{
}

GuiOperator::~GuiOperator() = default;

void GuiOperator::SetMainWindow(QWidget* mainWindow)
{
    OnGuiThread([&] {
        Main = mainWindow;
        Status.SetMainWindow(mainWindow);
    });
}

int GuiOperator::ShowMessage(const QString& text, int style, const QString& title)
{
    int answer = 0;
    OnGuiThread([&] { answer = ShowMessBox(Main.data(), text, style, title); });
    return answer;
}

void GuiOperator::ShowInfo(const QString& text)
{
    if (QThread::currentThread() == thread()) {
        Status.ShowInfo(text);
        // The caller goes on with blocking bus traffic on this thread: paint now.
        if (!text.isEmpty())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    OnGuiThread([&] { Status.ShowInfo(text); });
}

void GuiOperator::ShowInfoTimer(const Clock& clock, double start, double expectedSeconds)
{
    OnGuiThread([&] { Status.ShowTimer(clock, start, expectedSeconds); });
}

bool GuiOperator::ShowDialog(DialogRequest& request)
{
    bool confirmed = false;
    // The dialog writes into the caller's request from the GUI thread while the calling thread is
    // blocked, so the two do not touch it at once.
    OnGuiThread([&] { confirmed = ShowCommonDialog(request, Main.data()); });
    return confirmed;
}

#include "core/Context.h"
#include "report/CreateLogFileForm.h"
#include "report/OpenLogFileForm.h"
#include "support/GuiApp.h"
#include "support/TestContext.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

void PressEnter(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST(CreateLogFileFormWindow, SerialNumberFileNameAndId)
{
    EnsureGuiApplication();
    TestContext t;
    CreateLogFileForm form(t.Ctx);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Create a Logfile"));
    EXPECT_FALSE(form.OkButton()->isEnabled());

    Type(form.SerialField(), QStringLiteral("ab12"));
    EXPECT_EQ(form.SerialField()->text(), QStringLiteral("AB12"));
    EXPECT_EQ(form.SerialField()->cursorPosition(), 4);
    EXPECT_EQ(form.FileNameField()->text(), QStringLiteral("AB12"));
    EXPECT_TRUE(form.OkButton()->isEnabled());
    EXPECT_EQ(form.FileNameField()->maxLength(), 18);

    form.IdCheck()->setChecked(true);
    EXPECT_EQ(form.SerialLabel()->text(), QStringLiteral("ID: "));
    EXPECT_EQ(form.SerialField()->width(), TwipsToPixelsX(1935));
    EXPECT_TRUE(form.SerialField()->text().isEmpty());
    Type(form.SerialField(), QStringLiteral("bench3"));
    EXPECT_EQ(form.SerialField()->text(), QStringLiteral("bench3"));
    form.IdCheck()->setChecked(false);
    EXPECT_EQ(form.SerialLabel()->text(), QStringLiteral("Serial Number: "));
    EXPECT_EQ(form.SerialField()->width(), TwipsToPixelsX(800));
}

TEST(CreateLogFileFormWindow, EnterWalksTheFieldsAndFinallyPressesOk)
{
    EnsureGuiApplication();
    TestContext t;
    CreateLogFileForm form(t.Ctx);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return form.isActiveWindow(); }));
    form.SerialField()->setFocus();

    Type(form.SerialField(), QStringLiteral("b1"));
    PressEnter(form.SerialField());
    EXPECT_TRUE(form.FileNameField()->hasFocus());
    PressEnter(form.FileNameField());
    EXPECT_TRUE(form.OperatorField()->hasFocus());
    Type(form.OperatorField(), QStringLiteral("Kim"));
    PressEnter(form.OperatorField());
    EXPECT_TRUE(form.CommentsField()->hasFocus());
    Type(form.CommentsField(), QStringLiteral("ok"));
    PressEnter(form.CommentsField());

    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(t.Ctx.State.ScopeSerial, QStringLiteral("B1"));
    EXPECT_EQ(t.Ctx.State.LogFileName, QStringLiteral("B1"));
    EXPECT_EQ(t.Ctx.State.OperatorName, QStringLiteral("Kim"));
    EXPECT_EQ(t.Ctx.State.LogComments, QStringLiteral("ok"));
}

TEST(CreateLogFileFormWindow, ARefusedNameKeepsTheWindowAndCancelClears)
{
    EnsureGuiApplication();
    TestContext t;
    t.Ctx.State.OperatorName = QStringLiteral("from before");
    CreateLogFileForm form(t.Ctx);
    form.show();
    Type(form.FileNameField(), QStringLiteral("run.1"));
    form.OkButton()->click();
    ASSERT_EQ(t.Op.Messages().size(), 1u);
    EXPECT_EQ(t.Op.Messages()[0].Text, QStringLiteral("Logfile Name must be without extension."));
    EXPECT_TRUE(form.isVisible());

    // Enter in the comments with no file name goes to Cancel.
    form.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return form.isActiveWindow(); }));
    form.FileNameField()->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(form.FileNameField(), &erase);
    EXPECT_FALSE(form.OkButton()->isEnabled());
    form.CommentsField()->setFocus();
    PressEnter(form.CommentsField());
    EXPECT_TRUE(form.CancelButton()->hasFocus());
    EXPECT_TRUE(form.isVisible());

    form.close(); // the close box counts as Cancel
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(t.Ctx.State.LogFileName.isEmpty());
    EXPECT_TRUE(t.Ctx.State.OperatorName.isEmpty());
}

TEST(OpenLogFileFormWindow, ListsTheLogsAndOpensTheChosenOne)
{
    EnsureGuiApplication();
    QTemporaryDir dir;
    for (const char* name : { "B2.log", "A1.log", "A1.tst", "notes.txt" }) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TestContext t;
    OpenLogFileForm form(t.Ctx, dir.path());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Open Log File"));
    ASSERT_EQ(form.FileList()->count(), 2);
    EXPECT_EQ(form.FileList()->item(0)->text(), QStringLiteral("A1.log"));
    EXPECT_FALSE(form.OpenButton()->isEnabled());
    form.FileList()->setCurrentRow(1);
    EXPECT_TRUE(form.OpenButton()->isEnabled());
    form.OpenButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(t.Ctx.State.LogFileName, QStringLiteral("B2"));

    OpenLogFileForm twice(t.Ctx, dir.path());
    emit twice.FileList()->itemDoubleClicked(twice.FileList()->item(0));
    EXPECT_EQ(twice.result(), QDialog::Accepted);
    EXPECT_EQ(t.Ctx.State.LogFileName, QStringLiteral("A1"));

    OpenLogFileForm cancelled(t.Ctx, dir.path());
    cancelled.CancelButton()->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(t.Ctx.State.LogFileName, QStringLiteral("A1"));
}

TEST(OpenLogFileFormWindow, OpenFileWaitsForAFileToBeChosen)
{
    EnsureGuiApplication();
    QTemporaryDir dir;
    for (const char* name : { "A1.log", "B2.log" }) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TestContext t;
    t.Ctx.State.LogFileName = QStringLiteral("before");
    OpenLogFileForm form(t.Ctx, dir.path());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return form.isActiveWindow() && form.FileList()->hasFocus(); }));
    // The list with the focus has a current row, but nothing is chosen yet.
    EXPECT_FALSE(form.OpenButton()->isEnabled());
    form.OpenButton()->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(t.Ctx.State.LogFileName, QStringLiteral("before"));

    // A click on a file chooses it.
    QWidget* viewport = form.FileList()->viewport();
    const QPoint at = form.FileList()->visualItemRect(form.FileList()->item(1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    EXPECT_TRUE(form.OpenButton()->isEnabled());
    form.OpenButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(t.Ctx.State.LogFileName, QStringLiteral("B2"));
}

TEST(GuiLogDialogsFromTheWorker, TheWindowOpensOnTheGuiThread)
{
    EnsureGuiApplication();
    TestContext t;
    GuiLogDialogs dialogs;
    // The window runs its own event loop on this thread; a timer acts in it
    // as the operator.
    bool filled = false;
    bool onGuiThread = false;
    QTimer operatorHand;
    operatorHand.setInterval(5);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* form = qobject_cast<CreateLogFileForm*>(QApplication::activeModalWidget());
        if (!form || filled)
            return;
        filled = true;
        onGuiThread = form->thread() == QThread::currentThread();
        Type(form->SerialField(), QStringLiteral("w1"));
        form->OkButton()->click();
    });
    operatorHand.start();
    std::atomic<bool> done { false };
    std::thread worker([&] {
        dialogs.ShowCreateLogFileForm(t.Ctx);
        done = true;
    });
    const bool returned = PumpUntil([&] { return done.load(); });
    if (!returned) {
        // Let the worker go in any case.
        if (auto* form = QApplication::activeModalWidget())
            form->close();
    }
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(t.Ctx.State.LogFileName, QStringLiteral("W1"));
}

} // namespace

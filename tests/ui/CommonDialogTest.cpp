/*
 * Follows a file or printer request from its flags and filter text to the Qt dialog that serves
 * it. The mapping tests compare plain plan structures and open no window. The save tests put a
 * recording operator behind AskSaveFile, then feed the request it saw back through PlanFileDialog.
 * The window tests open a real modal QFileDialog, which a timer queued beforehand operates,
 * because ShowCommonDialog doesn't return until the dialog closes.
 */
#include "ui/CommonDialog.h"
#include "core/ScriptedOperator.h"
#include "support/GuiApp.h"
#include "support/QStringPrinter.h"
#include "ui/CommonDialogMapping.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(CommonDialogMapping, FiltersBecomeQtNameFilters)
{
    struct Case {
        const char* Filter;
        QStringList Expected;
    };
    // The filter text is a run of label|patterns pairs. Patterns already present in the label
    // aren't repeated, while other brackets such as "(old)" stay and get the patterns added.
    // Semicolons become spaces, "*.*" and an empty pattern become "*", and a last label without a
    // partner is dropped.
    const Case cases[] = {
        { "GPIB Message Files (*.gmg)|*.gmg", { "GPIB Message Files (*.gmg)" } },
        { "Data Files (*.dat)|*.dat|All Files (*.*)|*.*", { "Data Files (*.dat)", "All Files (*)" } },
        { "Error Log Files (*.txt)|*.txt", { "Error Log Files (*.txt)" } },
        { "Logs|*.log;*.tst", { "Logs (*.log *.tst)" } },
        { "Pictures (old)|*.bmp", { "Pictures (old) (*.bmp)" } },
        { "Anything|", { "Anything (*)" } },
        { "|*.dat", { "(*.dat)" } },
        { "Data Files (*.dat)|*.dat|Unpaired", { "Data Files (*.dat)" } },
        { "", {} },
    };
    for (const Case& c : cases) {
        // All cases fail on the same source line, so the trace is what tells them apart.
        SCOPED_TRACE(c.Filter);
        EXPECT_EQ(QtNameFilters(QString::fromLatin1(c.Filter)), c.Expected);
    }
}

TEST(CommonDialogMapping, FileRequestsMapFlagsAndPresets)
{
    DialogRequest errorLog;
    errorLog.DialogKind = DialogRequest::Kind::Save;
    errorLog.DialogTitle = "Save the Error Log";
    errorLog.InitDir = "/data/Veriscope/TDS 754D";
    errorLog.FileName = "ErrorLog1";
    errorLog.Filter = "Error Log Files (*.txt)|*.txt";
    // With this value the plan must confirm overwriting and require the folder, but not require
    // the file itself.
    errorLog.Flags = 0x80E;

    DialogRequest open;
    open.DialogKind = DialogRequest::Kind::Open;
    open.InitDir = "/data";
    open.Filter = "Data Files (*.dat)|*.dat|All Files (*.*)|*.*";

    // A copy of the plain open request with only the flags changed, so any difference in the plan
    // comes from them. This one value turns on both the file rule and the folder rule.
    DialogRequest mustExist = open;
    mustExist.Flags = 0x1000;

    // A folder inside FileName wins over InitDir: "/data/Bustalk/Message" splits into the folder
    // "/data/Bustalk" and the name "Message", and "/ignored" isn't used.
    DialogRequest presetPath;
    presetPath.DialogKind = DialogRequest::Kind::Save;
    presetPath.InitDir = "/ignored";
    presetPath.FileName = "/data/Bustalk/Message";

    struct Case {
        const char* Name;
        DialogRequest Request;
        // The rows below fill these four by position, so a changed order here would silently swap
        // the expectations.
        bool Save, ConfirmOverwrite, FileMustExist, PathMustExist;
        QString Directory, SelectFile;
    };
    const Case cases[] = {
        { "error log", errorLog, true, true, false, true, "/data/Veriscope/TDS 754D", "ErrorLog1" },
        { "open", open, false, false, false, false, "/data", "" },
        { "open existing", mustExist, false, false, true, true, "/data", "" },
        { "preset path", presetPath, true, false, false, false, "/data/Bustalk", "Message" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const FileDialogPlan plan = PlanFileDialog(c.Request);
        EXPECT_EQ(plan.Save, c.Save);
        EXPECT_EQ(plan.Title, c.Request.DialogTitle);
        EXPECT_EQ(plan.ConfirmOverwrite, c.ConfirmOverwrite);
        EXPECT_EQ(plan.FileMustExist, c.FileMustExist);
        EXPECT_EQ(plan.PathMustExist, c.PathMustExist);
        EXPECT_EQ(plan.Directory, c.Directory);
        EXPECT_EQ(plan.SelectFile, c.SelectFile);
        // Compared with the filter function's own result, whose exact output is covered by the
        // filter test above.
        EXPECT_EQ(plan.NameFilters, QtNameFilters(c.Request.Filter));
    }
}

// An operator that keeps the last dialog request it was shown and answers
// it with a path, or cancels when the path is empty.
class RequestRecorder : public Operator {
public:
    explicit RequestRecorder(QString answer)
        : Answer(std::move(answer))
    {
    }
    int ShowMessage(const QString&, int, const QString&) override { return ButtonOk; }
    void ShowInfo(const QString&) override { }
    bool ShowDialog(DialogRequest& request) override
    {
        // Copied before FileName is overwritten below, so Seen holds the request as it was asked.
        // In the other order the check on the proposed file name would see the answer instead.
        Seen = request;
        ++Shown;
        if (Answer.isEmpty())
            return false;
        request.FileName = Answer;
        return true;
    }
    QString Answer;
    DialogRequest Seen;
    // Counts the dialogs, so a test can tell one question from none or several.
    int Shown = 0;
};

TEST(SaveFileDialog, EverySaveDialogAsksTheSameWay)
{
    struct Case {
        const char* Name;
        QString Folder;
        int MoreFlags;
        QString Answer;
        QString Chosen;
        int Flags;
    };
    // Expected in every save request. The flags passed by a caller are added to these and don't
    // replace them, as the "error log" row shows.
    const int common
        = FileDialogFlag::OverwritePrompt | FileDialogFlag::HideReadOnly | FileDialogFlag::PathMustExist;
    const Case cases[] = {
        { "export", "", 0, "/data/out.pdf", "/data/out.pdf", common },
        { "error log", "/data/Errscope", FileDialogFlag::NoChangeDir, "ErrorLog1", "ErrorLog1",
            common | FileDialogFlag::NoChangeDir },
        { "cancelled", "", 0, "", "", common },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RequestRecorder op(c.Answer);
        const QString chosen = AskSaveFile(
            &op, "Export as PDF", "Test Parameters.pdf", "PDF Files (*.pdf)|*.pdf", c.Folder, c.MoreFlags);
        // A path comes back just as the operator gave it, "ErrorLog1" included, with no folder or
        // suffix added. A cancelled dialog gives an empty string.
        EXPECT_EQ(chosen, c.Chosen);
        // Seen is only meaningful once a dialog was shown, so the checks below don't run
        // otherwise.
        ASSERT_EQ(op.Shown, 1);
        EXPECT_EQ(op.Seen.DialogKind, DialogRequest::Kind::Save);
        EXPECT_EQ(op.Seen.DialogTitle, "Export as PDF");
        EXPECT_EQ(op.Seen.FileName, "Test Parameters.pdf");
        EXPECT_EQ(op.Seen.Filter, "PDF Files (*.pdf)|*.pdf");
        EXPECT_EQ(op.Seen.InitDir, c.Folder);
        EXPECT_EQ(op.Seen.Flags, c.Flags);
        // The toolkit's dialog confirms a replacement and wants the folder.
        const FileDialogPlan plan = PlanFileDialog(op.Seen);
        EXPECT_TRUE(plan.Save);
        EXPECT_TRUE(plan.ConfirmOverwrite);
        EXPECT_TRUE(plan.PathMustExist);
    }
}

TEST(SaveFileDialog, NobodyToAskChoosesNothing)
{
    // Without an operator the result is the same empty string as after a cancel, so callers have
    // one case to handle.
    EXPECT_TRUE(AskSaveFile(nullptr, "Export Results", "x.csv", "CSV files (*.csv)|*.csv").isEmpty());
}

TEST(SaveFileDialog, AFailedWriteNamesTheFileAndWhy)
{
    ScriptedOperator op;
    ShowFileError(op, "/full/report.pdf", "No space left on device");
    const auto messages = op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The path and the reason are joined by a line break into one message text.
    EXPECT_EQ(messages[0].Text, "Can't write the file /full/report.pdf\nNo space left on device");
    EXPECT_EQ(messages[0].Title, "File Error");
    EXPECT_EQ(messages[0].Style, StyleCritical);
}

TEST(CommonDialogMapping, ChosenPathMustMeetTheExistenceRules)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("there.txt");
    QFile f(existing);
    // Opening for writing creates the file. If that failed, the cases that need an existing file
    // would fail for the wrong reason.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString newInDir = dir.filePath("new.txt");
    // The folder "missing" is never created, so this path breaks the folder rule as well as the
    // file rule.
    const QString inMissingDir = dir.filePath("missing/new.txt");

    FileDialogPlan save;
    save.Save = true;
    save.PathMustExist = true;
    FileDialogPlan open;
    open.FileMustExist = true;
    open.PathMustExist = true;
    // Keeps the default values, under which neither existence rule applies. A path in a missing
    // folder is then accepted, but an empty path is still refused.
    const FileDialogPlan free;

    struct Case {
        const char* Name;
        FileDialogPlan Plan;
        QString Path;
        bool Accepted;
    };
    const Case cases[] = {
        { "save, existing", save, existing, true },
        { "save, new", save, newInDir, true },
        { "save, missing folder", save, inMissingDir, false },
        { "open, existing", open, existing, true },
        { "open, new", open, newInDir, false },
        { "no rules, missing folder", free, inMissingDir, true },
        { "empty", free, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ChosenFileAcceptable(c.Plan, c.Path), c.Accepted);
    }
}

TEST(CommonDialogMapping, PrinterRequestsMapFlags)
{
    DialogRequest job;
    job.DialogKind = DialogRequest::Kind::Printer;
    // These flags withdraw printing to a file and printing a selection, and leave the page range
    // on offer. The second request below sets no flags and must get all three, so the choices are
    // there unless a flag removes them.
    job.Flags = 0x100104;
    job.Copies = 1;
    job.MakeDefaultPrinter = true;
    const PrinterDialogPlan plan = PlanPrinterDialog(job);
    EXPECT_FALSE(plan.OfferPrintToFile);
    EXPECT_FALSE(plan.OfferSelection);
    EXPECT_TRUE(plan.OfferPageRange);
    EXPECT_TRUE(plan.MakeDefault);
    EXPECT_EQ(plan.Copies, 1);

    DialogRequest plain;
    plain.DialogKind = DialogRequest::Kind::Printer;
    // Zero copies is raised to 1 in the plan.
    plain.Copies = 0;
    const PrinterDialogPlan open = PlanPrinterDialog(plain);
    EXPECT_TRUE(open.OfferPrintToFile);
    EXPECT_TRUE(open.OfferSelection);
    EXPECT_TRUE(open.OfferPageRange);
    EXPECT_FALSE(open.MakeDefault);
    EXPECT_EQ(open.Copies, 1);
}

// Runs `act` on the file dialog once it is up.
void WhenDialogShows(std::function<void(QFileDialog&)> act)
{
    // Must be queued before the dialog opens, as the caller is then blocked inside the dialog's
    // own event loop, which is what fires the timer. The lambda holds act by value because this
    // function has returned by then.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The cast gives null when no modal window is up or when it is of another kind. The
        // failure is recorded and act is skipped, since it needs a dialog to refer to.
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        act(*dialog);
    });
}

TEST(CommonDialogWindow, SaveDialogReturnsTheChosenFullPath)
{
    // Qt needs the application object before a widget can be created or an event loop can run.
    EnsureGuiApplication();
    QTemporaryDir dir;
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Save;
    request.DialogTitle = "Save the Error Log";
    request.InitDir = dir.path();
    request.FileName = "ErrorLog1";
    request.Filter = "Error Log Files (*.txt)|*.txt";
    request.Flags = 0x80E;

    QStringList filters;
    QString title;
    // Title and filters are copied out while the dialog is up and compared after it has closed.
    // Capturing by reference works because the action runs during ShowCommonDialog, while these
    // locals still exist.
    WhenDialogShows([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        title = dialog.windowTitle();
        // Both sides are made canonical, because a temporary folder reached through a symbolic
        // link would otherwise compare unequal.
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        // QFileDialog::accept is protected, so it is invoked by name through the meta-object
        // system. The proposed file doesn't exist in the fresh folder, so no overwrite question
        // gets in the way.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    ASSERT_TRUE(ShowCommonDialog(request, nullptr));
    EXPECT_EQ(title, "Save the Error Log");
    EXPECT_EQ(filters, QStringList { "Error Log Files (*.txt)" });
    EXPECT_EQ(QDir(QFileInfo(request.FileName).path()).canonicalPath(), QDir(dir.path()).canonicalPath())
        << request.FileName.toStdString();
    // FileName was changed in place from the bare name to a full path. The name itself stays
    // "ErrorLog1", with no ".txt" added from the filter.
    EXPECT_EQ(QFileInfo(request.FileName).fileName(), "ErrorLog1");
}

TEST(CommonDialogWindow, CancelKeepsTheRequest)
{
    EnsureGuiApplication();
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Open;
    request.DialogTitle = "Show Data File";
    request.FileName = "";
    // Rejecting the dialog stands for the user's cancel: the call returns false and FileName must
    // still be empty.
    WhenDialogShows([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(ShowCommonDialog(request, nullptr));
    EXPECT_TRUE(request.FileName.isEmpty());
}

} // namespace

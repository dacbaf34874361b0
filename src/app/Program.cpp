/*
 * Builds the window, protocol, station, history recorder and worker thread, connects them and runs
 * the event loop until the program ends. Menu handlers start on the window's thread; they open
 * dialogs there, or post work that needs the protocol or the recorder to the worker. Results of
 * the standards review are written by the worker and read by both threads, so SessionMutex guards
 * them, together with the list of applicable tests. The end of the program comes back to the
 * window's thread through Finish.
 */
#include "app/Program.h"

#include "core/AppSettings.h"
#include "core/ControlNames.h"
#include "core/ScopeSerial.h"
#include "core/ShowMessage.h"

#include "about/About.h"
#include "app/BuiltIns.h"
#include "app/GpibInterfaceForm.h"
#include "app/MainForm.h"
#include "app/OperatorForm.h"
#include "app/ProgramInfo.h"
#include "app/Session.h"
#include "app/StartUp.h"
#include "app/Station.h"
#include "app/TestProtocol.h"
#include "app/WorkerThread.h"
#include "gpib/DriverChoice.h"
#include "gpib/GpibDriver.h"
#include "history/HistoryForm.h"
#include "history/HistoryLoader.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/StandardsForm.h"
#include "history/StandardsReview.h"
#include "report/CalibrationReport.h"
#include "report/CreateLogFileForm.h"
#include "report/DisplayPrintout.h"
#include "report/ExportName.h"
#include "report/LogFiles.h"
#include "report/PrintJob.h"
#include "report/ResultCsv.h"
#include "tools/console/ManualForm.h"
#include "tools/errorlog/ErrorLogForm.h"
#include "tools/parameters/ParametersForm.h"
#include "ui/CommonDialogMapping.h"
#include "ui/GuiOperator.h"
#include "ui/IntroForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

namespace {

// The history database as configured, for the window's own use.
std::unique_ptr<HistoryStore> OpenConfiguredStore(QString* error)
{
    // Gives null both for a setting that cannot be parsed and for a store that cannot be opened;
    // the caller gets the reason through `error`.
    HistoryLocation where;
    if (!ParseHistorySetting(ConfiguredHistoryUrl(), &where, error))
        return nullptr;
    return HistoryStore::Open(where, error);
}

const QLatin1String ReportFolderSetting("ReportFolder");

} // namespace

Program::Program() = default;

Program::~Program()
{
    // The worker goes first: nothing may call into the window after it.
    Worker.reset();
    // The window outlives the protocol and the operator object because both were given it when
    // they were built. Ctx.Host points at the protocol, so it is cleared before the protocol is
    // destroyed. Each reset also works on an empty pointer, as when Run returned before it made
    // the worker.
    History.reset();
    Ctx.Host = nullptr;
    Protocol.reset();
    Op.reset();
    Form.reset();
}

void Program::Post(std::function<void()> job)
{
    // Needs the worker to exist: Run creates it before WireMenus installs the handlers that post.
    Worker->Post(std::move(job));
}

// Queues the closing steps for the window's thread, since widgets may be touched only there.
// AllowClose has to come before close, or the close would be turned into another OnCloseRequest.
// The exit code 0 given here is what QApplication::exec returns to Run.
void Program::Finish()
{
    // Called on the worker thread once the program has ended.
    QMetaObject::invokeMethod(
        qApp,
        [this] {
            Form->AllowClose();
            Form->close();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

void Program::WireMenus()
{
    for (const TestEntry& entry : TestTable()) {
        // Copied because the handler is called long after this loop has ended.
        const int number = entry.Number;
        Form->SetHandler(QString(entry.MenuName), [this, number] {
            // Two gates at two times. The operator is asked at the click, as that opens a dialog
            // and needs the window's thread. RunAllowed is asked on the worker when the job's turn
            // comes, so it goes by the refusal as it stands then, not as it stood at the click.
            if (AskOperator())
                Post([this, number] {
                    if (RunAllowed())
                        Protocol->RunTest(number);
                });
        });
    }
    Form->SetHandler(Control::FSeq, [this] {
        if (AskOperator())
            Post([this] {
                if (RunAllowed())
                    Protocol->FullSequence();
            });
    });
    Form->SetHandler(Control::SPC, [this] {
        if (AskOperator())
            Post([this] {
                if (RunAllowed())
                    Protocol->RunSelfCal();
            });
    });
    Form->SetHandler(Control::StationStandards, [this] { OpenStandards(); });
    Form->SetHandler(Control::GpibInterface, [this] { OpenGpibInterface(); });
    Form->SetHandler(Control::CalibrationReport, [this] {
        // Not while a test writes the display the report prints.
        if (!Worker->Busy())
            WriteCalibrationReport();
    });
    const auto clear = [this] { Post([this] { Protocol->ClearDisplayAndStatus(); }); };
    Form->SetHandler(Control::ClearTests, clear);
    Form->SetHandler(Control::ClearTests2, clear);
    Form->SetHandler(Control::DisableAuto, [this] { Post([this] { Protocol->DisableAutoMode(); }); });
    Form->SetHandler(Control::ShowVersions,
        [this] { Post([this] { Protocol->ShowModuleVersions(ManualConsole::VersionText(), VerErr()); }); });
    // Called directly, not posted: the worker is busy with the very test to be stopped, and a
    // posted job could not begin until that test had returned.
    Form->SetHandler(Control::ExitTestButton, [this] { Protocol->ExitTest(); });
    Form->SetHandler(Control::FExit, [this] { Post([this] { Protocol->Unload(); }); });
    Form->OnCloseRequest = [this] {
        // A running test is stopped only when the operator says so; the
        // unload steps follow it on the worker.
        if (Protocol->ConfirmQuit())
            Post([this] { Protocol->Unload(); });
    };
    Form->SetHandler(Control::A,
        [this] { ShowProgramAbout(Ctx, Form.get(), MakeAboutInfo(Ctx, QLatin1String(ProgramTitle))); });

    Form->SetHandler(Control::CreateLogFile, [this] { Post([this] { CreateLogFile(Ctx); }); });
    Form->SetHandler(Control::AppendLogFile, [this] { Post([this] { AppendLogFile(Ctx); }); });
    Form->SetHandler(Control::CloseLogFile, [this] { Post([this] { CloseLogFile(Ctx); }); });

    Form->SetHandler(Control::FManual, [this] { OpenConsole(); });

    Form->SetHandler(Control::PrintStart, [this] { PrintDisplay(); });
    Form->SetHandler(Control::ExportPdf, [this] { ExportDisplayPdf(); });
    Form->SetHandler(Control::ExportResults, [this] {
        // The item is off while a test runs; a click queued just before one
        // starts is dropped rather than writing half a run.
        if (!Worker->Busy())
            ExportResults(Ctx, Protocol->Results(), ResultsIdentity());
    });
    Form->SetHandler(Control::ViewTestParameters, [this] { OpenParameters(); });
    Form->SetHandler(Control::ViewErrorLog, [this] { OpenErrorLog(); });
    Form->SetHandler(Control::ViewHistory, [this] { OpenHistory(); });
    Form->SetHandler(Control::SendPending, [this] { Post([this] { SendPendingResults(); }); });
}

// Sets up the history and the session around the opened station. Protocol and Bench must exist by
// now, as both are dereferenced. A setting that cannot be parsed does not stop the start: the
// operator is told, and the station's own file is used.
void Program::OpenSession()
{
    HistoryLocation where;
    QString error;
    if (!ParseHistorySetting(ConfiguredHistoryUrl(), &where, &error)) {
        // The results are not lost for a mistyped setting: they stay here.
        ParseHistoryLocation(QString(), &where, nullptr);
        Op->ShowMessage(error + QStringLiteral("\n\nThe results are kept on this station in ") + where.File,
            StyleExclamation, QStringLiteral("Calibration History"));
    }
    AssembleSession(Ctx, *Protocol, *Bench, &where, History);
    // The connections belong to the worker thread: they close there.
    Ctx.OnProgramEnd.push_back([this] { History.reset(); });
}

// Runs on the worker, where the recorder's connections live. Without a recorder it does nothing. A
// negative count is shown as a warning; zero or more, so also "nothing sent", is shown as
// information.
void Program::SendPendingResults()
{
    if (!History)
        return;
    QString message;
    const int sent = History->SendPending(&message);
    ShowMessage(
        Ctx, message, sent < 0 ? StyleExclamation : StyleInformation, QStringLiteral("Calibration History"));
}

// Asks until the form is accepted once, then answers true without a dialog. Cancel leaves
// OperatorAsked false: the clicked run is dropped and the next click asks again.
bool Program::AskOperator()
{
    if (OperatorAsked)
        return true;
    OperatorForm form(RememberedOperator(), Form.get());
    if (form.exec() != QDialog::Accepted)
        return false;
    OperatorAsked = true;
    OperatorName = form.OperatorName();
    OperatorComment = form.CommentText();
    RememberOperator(OperatorName);
    // The job takes copies, so the worker never reads the two members, which belong to the
    // window's thread.
    Post([this, name = OperatorName, comment = OperatorComment] {
        if (History)
            History->SetOperator(name, comment);
    });
    return true;
}

// Checks the registered standards against the station's instruments and stores the outcome for
// RunAllowed and the report. It uses the recorder's database, so both callers post it to the
// worker. With `tell` the whole review is left to ReviewStandards; without it the check is made
// here and no message is shown from this function.
void Program::ReviewStationStandards(bool tell)
{
    QString why;
    HistoryStore* store = History ? History->Database(&why) : nullptr;
    const HistoryStation found = DescribeStation(Ctx.State, Bench->Simulated(),
        Bench->Simulated() ? QStringLiteral("sim") : Bench->Driver()->Name(), Bench->Description());
    const QDate today = QDate::currentDate();
    StandardsReview review;
    if (tell) {
        review = ReviewStandards(Ctx, store, found.Instruments, today, RefuseOverdueSetting());
    } else {
        // With no store, or when the register cannot be read, Check keeps its default value.
        std::vector<StationStandard> standards;
        if (store && store->ReadStandards(&standards))
            review.Check = CheckStandards(standards, found.Instruments, today);
        // Refusal needs both the setting and an overdue standard: with the setting on, one overdue
        // standard refuses; with it off, three overdue ones do not.
        review.Refused = RefuseOverdueSetting() && !review.Check.Overdue.empty();
    }
    if (History)
        History->SetStandards(review.Check.Used);
    // Locked only for the two assignments, after the database work, so the window's thread does
    // not wait on a slow server when it reads them. Both change under one lock and therefore
    // belong to the same review.
    std::lock_guard lock(SessionMutex);
    Standards = review.Check;
    StandardsRefused = review.Refused;
}

bool Program::RunAllowed()
{
    {
        // The lock ends with this block, before the message below. Held while the message is open,
        // it could block the window's thread in WriteCalibrationReport, and that thread is needed
        // to answer the message.
        std::lock_guard lock(SessionMutex);
        if (!StandardsRefused)
            return true;
    }
    ShowMessage(Ctx,
        QStringLiteral("No test runs while a standard is past its calibration due date (setting %1).\n"
                       "Renew it in Utilities / Station Standards.")
            .arg(QLatin1String(RefuseOverdueSettingKey)),
        StyleCritical, QStringLiteral("Station Standards"));
    return false;
}

void Program::OpenStandards()
{
    QString error;
    // A connection of its own, as the recorder's belongs to the worker thread. It may be null; the
    // form then still opens and is given the error text.
    const std::unique_ptr<HistoryStore> store = OpenConfiguredStore(&error);
    // Only the instrument list is used here, so the driver name and the description are left
    // empty.
    const HistoryStation found = DescribeStation(Ctx.State, Bench->Simulated(), QString(), QString());
    StandardsForm form(Ctx, store.get(), error, found.Instruments, QDate::currentDate(), Form.get());
    Op->SetMainWindow(&form);
    form.exec();
    // The form is destroyed when this function returns, so the operator object must be pointed
    // back at the main window first.
    Op->SetMainWindow(Form.get());
    // The runs from now on keep the register as it is now.
    if (form.Saved())
        Post([this] { ReviewStationStandards(false); });
}

void Program::OpenGpibInterface()
{
    GpibInterfaceForm form(StoredInterfaceChoice(), Bench->Description(), Form.get());
    // The connection test opens a driver of its own; still, a running test
    // keeps the bench to itself.
    form.TestAllowed = [this] { return !Worker->Busy(); };
    Op->SetMainWindow(&form);
    const bool saved = form.exec() == QDialog::Accepted;
    // Set back before the message below, which then appears over the main window and not over a
    // form that has closed.
    Op->SetMainWindow(Form.get());
    if (!saved)
        return;
    // The bus is chosen once at start-up: switching it under a session
    // would leave the found instruments on the old one.
    QString text = QStringLiteral("The GPIB interface is saved: GpibDriver=%1.\n\nIt is used from the next "
                                  "start; this session stays on\n%2.")
                       .arg(form.SavedValue(), Bench->Description());
    // Trimmed first, so a variable holding only blanks counts as not set and adds no remark to the
    // message.
    const QString environment = qEnvironmentVariable(GpibDriverEnvironment).trimmed();
    if (!environment.isEmpty())
        text += QStringLiteral("\n\n%1=%2 is set and overrides the setting while it is set.")
                    .arg(QLatin1String(GpibDriverEnvironment), environment);
    Op->ShowMessage(text, StyleInformation, QStringLiteral("GPIB Interface"));
}

// Collects the session's facts, asks for a file and writes the PDF, all on the window's thread.
// The handler calls it only while the worker is idle, since the protocol and Ctx.State are read
// here without a lock.
void Program::WriteCalibrationReport()
{
    SessionFacts facts;
    {
        std::lock_guard lock(SessionMutex);
        facts.Standards = Standards;
        facts.Applicable = Applicable;
    }
    const ProgramState& state = Ctx.State;
    // The serial number is taken only while a log is open; otherwise the report and the suggested
    // file name get an empty one.
    facts.Serial = state.LogOpen ? state.ScopeSerial.trimmed() : QString();
    facts.Started = SessionStarted;
    facts.Station = Bench->Description();
    // Before the first run nobody has been asked yet, so the name that the form would offer stands
    // in.
    facts.Operator = OperatorAsked ? OperatorName : RememberedOperator();
    facts.Comment = OperatorComment;
    const CalibrationReportData report = SessionReport(state, *Protocol, facts);

    QString folder = SettingText(ReportFolderSetting, QString());
    // The remembered folder may have been deleted or be on a drive that is gone; the documents
    // folder is offered then.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString file = AskSaveFile(Op.get(), QStringLiteral("Calibration Report"),
        folder + QLatin1Char('/')
            + CalibrationReportFileName(report.Model.isEmpty() ? QStringLiteral("Veriscope") : report.Model,
                report.Serial, QDate::currentDate()),
        QStringLiteral("PDF Files (*.pdf)|*.pdf"));
    if (file.isEmpty())
        return;
    // Remembered as soon as a file is chosen, so the folder is kept even if writing the PDF fails.
    SetSettingText(ReportFolderSetting, QFileInfo(file).absolutePath());
    QString why;
    if (!WritePdf(
            file, CalibrationReportTitle(report),
            [&report](PrintTarget& target) { PrintCalibrationReport(target, report); }, &why))
        ShowFileError(*Op, file, why);
}

void Program::PrintDisplay()
{
    const QString display = Protocol->DisplayText();
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // arguments, and hides the free function that draws the text.
    RunPrintJob(Ctx, QLatin1String(ProgramTitle),
        [&display](PrintTarget& target) { ::PrintDisplay(target, display); });
}

ResultIdentity Program::ResultsIdentity() const
{
    // Read between tests only: the worker thread's recorder is idle then.
    ResultIdentity identity;
    // Model and serial come from the program state, run key and start time from the recorder.
    // Without a recorder the last two keep their default values.
    identity.Model = Ctx.State.ScopeName;
    identity.Serial = Ctx.State.LogOpen ? NormalSerial(Ctx.State.ScopeSerial) : QString();
    if (History) {
        identity.RunId = History->RunKey();
        identity.RunDate = History->RunStarted();
    }
    return identity;
}

// Prints the same text as PrintDisplay, but into a chosen PDF file. The suggested name is built
// from the model, the serial number and today's date. An empty answer from the file dialog ends it
// before the folder is remembered.
void Program::ExportDisplayPdf()
{
    const ResultIdentity identity = ResultsIdentity();
    const QString file = AskSaveFile(Op.get(), QStringLiteral("Export as PDF"),
        SuggestedExportFile(identity.Model, identity.Serial, QDate::currentDate(), QStringLiteral(".pdf")),
        QStringLiteral("PDF Files (*.pdf)|*.pdf"));
    if (file.isEmpty())
        return;
    RememberExportFolder(file);
    const QString display = Protocol->DisplayText();
    QString why;
    if (!WritePdf(
            file, QLatin1String(ProgramTitle),
            [&display](PrintTarget& target) { ::PrintDisplay(target, display); }, &why))
        ShowFileError(*Op, file, why);
}

void Program::OpenParameters()
{
    ParametersForm viewer(Ctx, Form.get());
    Op->SetMainWindow(&viewer);
    viewer.exec();
    Op->SetMainWindow(Form.get());
}

void Program::OpenHistory()
{
    // The configured history (or this station's own file when that cannot
    // be had) is opened and read on the loader's thread: a slow server or a
    // long history never holds the window up.
    HistoryForm history(Ctx, std::make_unique<HistoryLoader>(HistoryLoader::ConfiguredOpener()), Form.get());
    // Its messages and dialogs belong over it while it is open.
    Op->SetMainWindow(&history);
    history.exec();
    Op->SetMainWindow(Form.get());
}

void Program::OpenErrorLog()
{
    ErrorLogForm viewer(Ctx, Form.get());
    // Capturing the local viewer by reference holds because exec returns only when the viewer has
    // closed, and the viewer lives until this function ends.
    viewer.OnAbout = [this, &viewer] {
        ShowErrorLogAbout(Ctx, &viewer, MakeAboutInfo(Ctx, QLatin1String(ProgramTitle)));
    };
    // Its messages belong over the viewer while it is open.
    Op->SetMainWindow(&viewer);
    viewer.exec();
    Op->SetMainWindow(Form.get());
}

void Program::OpenConsole()
{
    ManualForm console(Ctx, Form.get());
    console.OnAbout = [this, &console] {
        ShowBustalkAbout(Ctx, &console, MakeAboutInfo(Ctx, QLatin1String(ProgramTitle)));
    };
    // The program can also be ended from the console. Finish only queues the closing steps, so the
    // console is not closed in the middle of its own callback.
    console.OnProgramEnded = [this] { Finish(); };
    // Its messages belong over the console while it is open.
    Op->SetMainWindow(&console);
    console.exec();
    Op->SetMainWindow(Form.get());
}

// Starts everything in the order of need and returns the exit code: 0 after the about box, 2 when
// no station could be opened, otherwise the event loop's code. The window comes first because the
// operator object, the log dialogs and the protocol are built on it.
int Program::Run(const QStringList& arguments)
{
    Form = std::make_unique<MainForm>();
    Op = std::make_unique<GuiOperator>(Form.get());
    Ctx.Op = Op.get();
    Ctx.LogForms = new GuiLogDialogs(Form.get());
    Protocol = std::make_unique<TestProtocol>(Ctx, *Form, StandardTests(), StandardRoutines());
    Ctx.Host = Protocol.get();

    BeginLoad(Ctx, *Protocol);
    if (AboutRequested(arguments)) {
        // The about box, and the end; the bus is never touched.
        ShowProgramAbout(Ctx, Form.get(), MakeAboutInfo(Ctx, QLatin1String(ProgramTitle)));
        return 0;
    }

    QString error;
    Bench = Station::OpenConfigured(QString(), ConfiguredSimSpeed(), &error);
    if (!Bench) {
        Op->ShowMessage(error, StyleCritical, QStringLiteral("Station"));
        return 2;
    }
    OpenSession();
    Form->SetClock(Bench->Time());
    Protocol->SetCaption(Ctx.State.CaptionText);

    // Copied into the handler, so a later splash does not read Ctx.State while the worker may be
    // changing it.
    const QString captionLine = Ctx.State.CaptionText;
    Form->SplashHandler = [this, captionLine](int seconds) { Intro(Form.get(), captionLine, seconds); };

    SessionStarted = QDateTime::currentDateTime();
    // Created before WireMenus and before the window is shown, because handlers dereference it
    // without a check.
    Worker = std::make_unique<WorkerThread>();
    Worker->OnProgramEnded = [this] { Finish(); };
    Worker->OnFailure = [this](const QString& what) {
        // An unexpected failure ends the run it happened in, not the window.
        Ctx.State.FullSeqRunning = false;
        Ctx.State.AbortTest = false;
        Op->ShowMessage(
            QStringLiteral("Unexpected failure: ") + what, StyleCritical, QStringLiteral("Veriscope"));
        Protocol->SetCaption(Ctx.State.CaptionText);
        Protocol->SetTopMenusEnabled(true);
        Protocol->SetMenuEnabled(Control::ExitTestButton, false);
        Protocol->UpdateResultsExport();
    };
    WireMenus();

    // No menu acts before the start-up has run.
    Protocol->SetTopMenusEnabled(false);
    Form->show();
    // Start-up runs as the worker's first job, so the window can draw and answer while it loads.
    // The order inside matters: the recorder is started before the review asks it for its
    // database.
    Post([this] {
        LoadProgram(Ctx, *Protocol);
        FirstActivation(Ctx, *Protocol);
        // The history is opened (and migrated) before the first test; what a
        // server could not take last time goes first.
        if (History)
            History->Start(Ctx);
        // The standards are checked once the instruments are known.
        ReviewStationStandards(true);
        // Taken only after the review has returned, since ReviewStationStandards locks the same
        // mutex itself. The report reads this list on the window's thread.
        std::lock_guard lock(SessionMutex);
        Applicable = ApplicableTests(*Protocol);
    });
    return QApplication::exec();
}

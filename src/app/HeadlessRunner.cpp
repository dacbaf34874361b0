#include "app/HeadlessRunner.h"

#include "app/BuiltIns.h"
#include "app/HeadlessView.h"
#include "app/ProgramInfo.h"
#include "app/Session.h"
#include "app/SessionReport.h"
#include "app/StartUp.h"
#include "app/Station.h"
#include "app/TestProtocol.h"
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Context.h"
#include "core/OperatorTexts.h"
#include "core/ProgramEnd.h"
#include "core/ScopeSerial.h"
#include "core/ShowMessage.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "history/HistoryListing.h"
#include "history/HistoryRecorder.h"
#include "history/StandardsReview.h"
#include "report/LogDialogs.h"
#include "report/LogFiles.h"
#include "report/ResultCsv.h"
#include "report/ResultXlsx.h"
#include "report/ScriptedLogDialogs.h"
#include "scope/ScopeCatalogue.h"
#include "sim/ManualBench.h"
#include "sim/SimStation.h"
#include "tools/errorlog/ErrorLog.h"
#include "tools/parameters/TestParameters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

const char* const ButtonNames[] = { "", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No" };

int ButtonFromName(const QString& name)
{
    const QString wanted = name.trimmed();
    for (int code = 1; code <= 7; ++code) {
        if (wanted.compare(QLatin1String(ButtonNames[code]), Qt::CaseInsensitive) == 0)
            return code;
    }
    bool ok = false;
    const int code = wanted.toInt(&ok);
    return ok && code >= 1 && code <= 7 ? code : 0;
}

void PrintPrefixed(QTextStream& out, const QString& prefix, const QString& text)
{
    const QStringList lines
        = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        out << prefix << line << '\n';
    out.flush();
}

} // namespace

QString ButtonName(int button)
{
    return button >= 1 && button <= 7 ? QLatin1String(ButtonNames[button]) : QString::number(button);
}

QString RunnerUsage()
{
    return QStringLiteral(
               "Usage: veriscope-run [--station FILE] [--test NAME|all|none] [--log DIR] "
               "[--serial TEXT] [--answers FILE] [--pdf FILE]\n"
               "                     [--csv FILE [--all-attempts]] [--xlsx FILE] [--db URL] [--no-history] "
               "[--overwrite-log]\n"
               "                     [--operator NAME] [--comment TEXT] [--allow-overdue]\n"
               "                     [--report FILE.pdf]\n"
               "       veriscope-run [--db URL] --history SERIAL [--quantity TEXT]\n"
               "       veriscope-run [--db URL] --standards | --standards-import FILE.csv\n"
               "       veriscope-run --parameters MODEL|all\n"
               "       veriscope-run [--station FILE] --errlog\n"
               "       veriscope-run -h | --help | --version\n"
               "Tests: offset, gain, bandwidth, delay, samplerate, deltatime, triggertime,\n"
               "       triggerlevel, sensitivity, outputs, probecomp, spc, all, none\n")
        + EnvironmentUsage();
}

const std::vector<RunnerOption>& RunnerOptionTable()
{
    static const std::vector<RunnerOption> table = {
        { "--station", &RunnerOptions::StationFile, nullptr },
        { "--test", &RunnerOptions::Test, nullptr },
        { "--log", &RunnerOptions::LogFolder, nullptr },
        { "--answers", &RunnerOptions::AnswersFile, nullptr },
        { "--serial", &RunnerOptions::Serial, nullptr },
        { "--parameters", &RunnerOptions::Parameters, nullptr },
        { "--pdf", &RunnerOptions::PdfFile, nullptr },
        { "--csv", &RunnerOptions::CsvFile, nullptr },
        { "--xlsx", &RunnerOptions::XlsxFile, nullptr },
        { "--db", &RunnerOptions::Database, nullptr },
        { "--history", &RunnerOptions::History, nullptr },
        { "--quantity", &RunnerOptions::Quantity, nullptr },
        { "--errlog", nullptr, &RunnerOptions::ErrorLog },
        { "--no-history", nullptr, &RunnerOptions::NoHistory },
        { "--overwrite-log", nullptr, &RunnerOptions::OverwriteLog },
        { "--all-attempts", nullptr, &RunnerOptions::AllAttempts },
        { "--standards", nullptr, &RunnerOptions::ListStandards },
        { "--allow-overdue", nullptr, &RunnerOptions::AllowOverdue },
        { "--standards-import", &RunnerOptions::StandardsImport, nullptr },
        { "--operator", &RunnerOptions::Operator, nullptr },
        { "--comment", &RunnerOptions::Comment, nullptr },
        { "--report", &RunnerOptions::ReportFile, nullptr },
    };
    return table;
}

bool ParseRunnerArguments(const QStringList& arguments, RunnerOptions& options, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const std::vector<RunnerOption>& table = RunnerOptionTable();
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const auto row = std::find_if(table.begin(), table.end(),
            [&option](const RunnerOption& candidate) { return option == QLatin1String(candidate.Name); });
        if (row == table.end())
            return fail(QStringLiteral("Unknown argument: ") + option);
        if (row->Flag) {
            options.*(row->Flag) = true;
            continue;
        }
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
            return fail(option + QStringLiteral(" needs a value"));
        options.*(row->Value) = arguments[++i];
    }
    if (!options.Quantity.isEmpty() && options.History.isEmpty())
        return fail(QStringLiteral("--quantity needs --history"));
    if (options.AllAttempts && options.CsvFile.isEmpty())
        return fail(QStringLiteral("--all-attempts needs --csv"));
    if (options.NoHistory && !options.History.isEmpty())
        return fail(QStringLiteral("--no-history and --history exclude each other"));
    // The register lives in the history database.
    if (options.NoHistory && (options.ListStandards || !options.StandardsImport.isEmpty()))
        return fail(QStringLiteral("--no-history and the standards register exclude each other"));
    if (!options.Operator.isEmpty() && options.Operator.trimmed().isEmpty())
        return fail(QStringLiteral("--operator needs a value"));
    for (const auto& [name, serial] :
        { std::pair { "--serial", &options.Serial }, std::pair { "--history", &options.History } }) {
        if (const QString problem = SerialProblem(*serial); !problem.isEmpty())
            return fail(QLatin1String(name) + QStringLiteral(": ") + problem);
        if (!serial->isEmpty() && serial->trimmed().isEmpty())
            return fail(QLatin1String(name) + QStringLiteral(" needs a value"));
    }
    const QString test = options.Test;
    if (test != QLatin1String("all") && test != QLatin1String("none") && test != QLatin1String("spc")
        && !FindTestByRunnerName(test))
        return fail(QStringLiteral("Unknown test: ") + test);
    return true;
}

bool ParseAnswerScript(const QString& script, ScriptedOperator& op, QString* error)
{
    const QStringList lines
        = QString(script).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int arrow = line.lastIndexOf(QStringLiteral("=>"));
        const QString fragment = arrow < 0 ? QString() : line.left(arrow).trimmed();
        const int button = arrow < 0 ? 0 : ButtonFromName(line.mid(arrow + 2));
        if (fragment.isEmpty() || button == 0) {
            if (error)
                *error = QStringLiteral("Answer script line %1: expected \"text => button\" "
                                        "with a button OK, Cancel, Abort, Retry, Ignore, Yes "
                                        "or No: ")
                             .arg(i + 1)
                    + lines[i];
            return false;
        }
        op.AnswerWhen(fragment, button);
    }
    return true;
}

int StopButton(int style)
{
    switch (style & 0x0F) {
    case StyleOkCancel:
    case StyleYesNoCancel:
    case StyleRetryCancel:
        return ButtonCancel;
    case StyleAbortRetryIgnore:
        return ButtonAbort;
    case StyleYesNo:
        return ButtonNo;
    default:
        return 0;
    }
}

int RepeatedQuestionGuard::Review(const QString& title, const QString& text, int style, int answer)
{
    LastStopped = false;
    const int stop = StopButton(style);
    // A note with OK alone changes nothing; a loop often shows one (an I/O
    // error) between two askings of its question.
    if (stop == 0)
        return answer;
    if (Count > 0 && title == Title && text == Text && answer == Answer) {
        ++Count;
    } else {
        Title = title;
        Text = text;
        Answer = answer;
        Count = 1;
    }
    if (Count < Limit || answer == stop)
        return answer;
    Count = 0;
    LastStopped = true;
    return stop;
}

PrintingOperator::PrintingOperator(QTextStream& out)
    : Out(out)
{
    Review = [this](const Call& call) {
        // A rule may name a button the message does not have; nobody could
        // press it, so the message gets the button its box would give.
        int answer = call.Answer;
        Refused = 0;
        if (!HasButton(call.Style, answer)) {
            Refused = answer;
            answer = DefaultButton(call.Style);
        }
        return Guard.Review(call.Title, call.Text, call.Style, answer);
    };
}

int PrintingOperator::ShowMessage(const QString& text, int style, const QString& title)
{
    const int answer = ScriptedOperator::ShowMessage(text, style, title);
    Out << ">> [" << title << "] style " << style << " -> " << ButtonName(answer) << '\n';
    PrintPrefixed(Out, QStringLiteral(">> "), text);
    if (Refused != 0)
        Out << ">> (" << ButtonName(Refused) << " is not a button of this message: its default "
            << ButtonName(DefaultButton(style)) << " applies)\n";
    if (Guard.Stopped())
        Out << ">> (the same question " << RepeatedQuestionGuard::Limit << " times: answered "
            << ButtonName(answer) << ")\n";
    Out.flush();
    return answer;
}

void PrintingOperator::ShowInfo(const QString& text)
{
    // A running timer is printed once, with the time it came to, when its
    // note goes: a line per tick would only fill the output.
    const InfoTimerState timer = Timer();
    if (text.isEmpty() && timer.TimerClock) {
        Out << "~~ " << ElapsedText(timer.TimerClock->Now() - timer.Start, timer.Expected) << '\n';
        Out.flush();
    }
    ScriptedOperator::ShowInfo(text);
    if (!text.isEmpty())
        PrintPrefixed(Out, QStringLiteral("~~ "), text.startsWith(QLatin1Char('+')) ? text.mid(1) : text);
}

bool PrintParameterTables(const QString& model, QTextStream& out)
{
    QStringList models;
    if (model.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        models = ParameterModels();
    } else {
        QString name = model.trimmed();
        if (name.startsWith(QLatin1String("TDS"), Qt::CaseInsensitive))
            name = name.mid(3).trimmed();
        name = name.toUpper();
        if (!FindScopeModel(name))
            return false;
        models << name;
    }
    for (const ParameterTable table : AllParameterTables) {
        for (const QString& line : ParameterTableLines(table, models))
            out << line << '\n';
    }
    out.flush();
    return true;
}

QString DurationText(double seconds)
{
    const long long total = seconds > 0 ? std::llround(seconds) : 0;
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long rest = total % 60;
    QString text;
    if (hours > 0)
        text = QString::number(hours) + QStringLiteral(" h ");
    if (hours > 0 || minutes > 0)
        text += QString::number(minutes) + QStringLiteral(" min ");
    return text + QString::number(rest) + QStringLiteral(" s");
}

QStringList RunSummary(
    const QStringList& statusLines, int pass, int fail, int na, double seconds, bool simulated)
{
    // The status lines end in PASS or FAIL like result lines; the "#" lines
    // around them tell a reader of the output where the display ends.
    QStringList lines { QStringLiteral("# Test status:") };
    lines << statusLines;
    lines << QStringLiteral("# Pass: %1  Fail: %2  N/A: %3").arg(pass).arg(fail).arg(na);
    lines << (simulated ? QStringLiteral("# Virtual duration: ") : QStringLiteral("# Duration: "))
            + DurationText(seconds);
    return lines;
}

namespace {

// The history stays where the window reads it, whatever the log folder: a
// --log folder holds the logs, never the station's history.
bool RunnerHistoryLocation(const RunnerOptions& options, HistoryLocation* location, QString* error)
{
    const QString defaultFile = DefaultHistoryFile();
    // A --db path is the caller's, from the current folder; the setting's is
    // the station's, from the application-data folder as in the window.
    if (!options.Database.isEmpty())
        return ParseHistoryLocation(options.Database, location, error, defaultFile);
    const QString setting = ConfiguredHistoryUrl();
    if (setting.isEmpty())
        return ParseHistoryLocation(setting, location, error, defaultFile);
    return ParseHistorySetting(setting, location, error);
}

// The history a command reads or changes; what opening it noticed, or why
// it could not be opened, is printed.
std::unique_ptr<HistoryStore> OpenCommandStore(const HistoryLocation& location, QTextStream& out)
{
    QString error;
    QString notice;
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(location, &error, &notice);
    if (!notice.isEmpty())
        out << "# " << notice << '\n';
    if (!store)
        out << "# " << error << '\n';
    return store;
}

int PrintHistory(const RunnerOptions& options, QTextStream& out)
{
    HistoryLocation location;
    QString error;
    if (!RunnerHistoryLocation(options, &location, &error)) {
        out << "# " << error << '\n';
        return RunnerError;
    }
    const std::unique_ptr<HistoryStore> store = OpenCommandStore(location, out);
    if (!store)
        return RunnerError;
    out << "# History: " << location.Text() << '\n';
    if (!options.Quantity.isEmpty())
        return PrintHistoryQuantity(*store, NormalSerial(options.History), options.Quantity, out)
            ? RunnerPassed
            : RunnerError;
    ProgramState names;
    TestProtocol::NameTests(names);
    const auto testName = [&names](int number) {
        return number >= 1 && number <= RunState::TestCount
            ? names.TestName[number].trimmed()
            : QStringLiteral("Test ") + QString::number(number);
    };
    return PrintHistoryRuns(*store, NormalSerial(options.History), testName, out) ? RunnerPassed
                                                                                  : RunnerError;
}

// --standards and --standards-import: the register in the history database.
int StandardsCommand(const RunnerOptions& options, QTextStream& out)
{
    HistoryLocation location;
    QString error;
    if (!RunnerHistoryLocation(options, &location, &error)) {
        out << "# " << error << '\n';
        return RunnerError;
    }
    if (options.HistoryBusyTimeoutMs > 0)
        location.BusyTimeoutMs = options.HistoryBusyTimeoutMs;
    std::vector<StationStandard> imported;
    if (!options.StandardsImport.isEmpty()) {
        QFile file(options.StandardsImport);
        if (!file.open(QIODevice::ReadOnly)) {
            out << "# Cannot read the standards file " << options.StandardsImport << ": "
                << file.errorString() << '\n';
            return RunnerError;
        }
        // A register is a page of lines, not a file to read whole whatever its size.
        constexpr qint64 Limit = 1024 * 1024;
        const QByteArray bytes = file.read(Limit + 1);
        if (bytes.size() > Limit) {
            out << "# The standards file " << options.StandardsImport << " is larger than 1 MB.\n";
            return RunnerError;
        }
        if (!ParseStandardsCsv(QString::fromUtf8(bytes), &imported, &error)) {
            out << "# " << options.StandardsImport << ": " << error << '\n';
            return RunnerError;
        }
    }
    const std::unique_ptr<HistoryStore> store = OpenCommandStore(location, out);
    if (!store)
        return RunnerError;
    if (!options.StandardsImport.isEmpty()) {
        if (!store->SaveStandards(imported, false)) {
            out << "# Nothing was imported: " << store->LastError() << '\n';
            return RunnerNotKept;
        }
        out << "# Imported " << static_cast<qlonglong>(imported.size()) << " standards from "
            << options.StandardsImport << " into " << location.Text() << '\n';
    }
    std::vector<StationStandard> standards;
    if (!store->ReadStandards(&standards)) {
        out << "# " << store->LastError() << '\n';
        return RunnerError;
    }
    out << "# Station standards in " << location.Text() << '\n';
    for (const QString& line : StandardsListing(standards, QDate::currentDate()))
        out << line << '\n';
    out.flush();
    return RunnerPassed;
}

// Why nothing can be written in `folder`, or empty. Creating a file is the
// only sure test: permissions say nothing of a read-only mount, nor of root.
QString FolderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("the folder %1 does not exist").arg(folder);
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    QTemporaryFile probe(folder + QStringLiteral("/.veriscope-probe-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("the folder %1 cannot take a new file (%2)").arg(folder, probe.errorString());
    return QString();
}

// The log's base name as the log window makes it from the serial number.
QString LogNameFor(const QString& serial, bool useId)
{
    CreateLogFileModel form;
    form.SetUseId(useId);
    form.EditSerial(serial);
    return form.FileName();
}

// Chooses what the log window gets and checks, before the first test, that
// the log can be written: the per-model folder exists (it is made now) and
// takes files, the serial number makes a file name, and no earlier log of
// that name would be replaced unless --overwrite-log. Why not, or empty.
QString PrepareRunLog(
    const ProgramState& state, const RunnerOptions& options, ScriptedLogDialogs::Entries* entries)
{
    if (state.LogFolderName.isEmpty())
        return QStringLiteral("No log can be made: the scope's model has no log folder.");
    const QString folder = LogFolderPath(state);
    if (!QDir().mkpath(folder))
        return QStringLiteral("The log folder %1 cannot be created.").arg(folder);
    if (const QString problem = FolderProblem(folder); !problem.isEmpty())
        return QStringLiteral("No log can be written: ") + problem + QLatin1Char('.');
    const auto taken = [&folder](const QString& name) {
        return QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral(".log"))
            || QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral(".tst"));
    };
    entries->UseId = options.Serial.isEmpty();
    entries->OperatorName = options.Operator.isEmpty() ? LoginName() : options.Operator.trimmed();
    if (entries->UseId) {
        // An ID from the time; a second run within the same second goes beside it.
        const QString id
            = QStringLiteral("RUN") + QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-HHmmss"));
        entries->Serial = id;
        for (int n = 2; n <= 9 && taken(LogNameFor(entries->Serial, true)); ++n)
            entries->Serial = id + QLatin1Char('-') + QString::number(n);
    } else {
        entries->Serial = options.Serial.trimmed();
    }
    const QString name = LogNameFor(entries->Serial, entries->UseId);
    if (const QString problem = CreateLogFileModel::FileNameProblem(name); !problem.isEmpty())
        return QStringLiteral("The serial number %1 cannot name a log file: %2")
            .arg(entries->Serial, problem);
    if (taken(name) && !options.OverwriteLog)
        return QStringLiteral("The log %1 already exists in %2: give another --serial, or --overwrite-log to "
                              "replace it.")
            .arg(name, folder);
    return QString();
}

} // namespace

QString OutputFileProblem(const QString& file)
{
    const QFileInfo info(file);
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1 is not a plain file").arg(file);
    if (info.exists() && !info.isWritable())
        return QStringLiteral("%1 is not writable").arg(file);
    return FolderProblem(info.absolutePath());
}

namespace {

// --parameters: the parameter tables of one model or of all.
int ParametersCommand(const RunnerOptions& options, QTextStream& out)
{
    if (!PrintParameterTables(options.Parameters, out)) {
        out << "Unknown model: " << options.Parameters << '\n';
        return RunnerError;
    }
    return RunnerPassed;
}

// The answers of an unattended run: the --answers file's first, then the
// run's own. False when the file cannot be read or has a wrong line.
bool ScriptAnswers(const RunnerOptions& options, PrintingOperator& op, QTextStream& out)
{
    if (!options.AnswersFile.isEmpty()) {
        QFile file(options.AnswersFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            out << "Cannot read the answer file " << options.AnswersFile << '\n';
            return false;
        }
        QString error;
        if (!ParseAnswerScript(QString::fromUtf8(file.readAll()), op, &error)) {
            out << options.AnswersFile << ": " << error << '\n';
            return false;
        }
    } else if (options.LogFolder.isEmpty()) {
        // An unattended run makes no log unless asked to.
        op.AnswerWhen(QStringLiteral("Do you want to create a Log File ?"), ButtonNo);
    }
    // Nobody is at the bench to fix the set-up: a missing signal stops the
    // test instead of being asked about for ever.
    op.AnswerWhen(NoSignalText, ButtonCancel);
    // An unattended run replaces no earlier log unless told to; the log is
    // checked before the first test, this is for one made since.
    op.AnswerWhen(
        QStringLiteral("Do you want to overwrite it ?"), options.OverwriteLog ? ButtonYes : ButtonNo);
    return true;
}

// Every output asked for is checked before the run, not found unwritable
// after the whole sequence. False when one cannot be written.
bool OutputsWritable(const RunnerOptions& options, QTextStream& out)
{
    for (const auto& [what, file] :
        { std::pair { "PDF", &options.PdfFile }, std::pair { "CSV", &options.CsvFile },
            std::pair { "Excel", &options.XlsxFile }, std::pair { "report", &options.ReportFile } }) {
        if (file->isEmpty())
            continue;
        if (const QString problem = OutputFileProblem(*file); !problem.isEmpty()) {
            out << "# Cannot write the " << what << " file " << *file << ": " << problem << '\n';
            return false;
        }
    }
    return true;
}

// A run on the station: the start-up, then the error log or the tests, then
// what was asked to be kept. The parts live as long as the run.
class HeadlessRun {
public:
    HeadlessRun(const RunnerOptions& options, QTextStream& out)
        : Options(options)
        , Out(out)
        , Op(out)
    {
    }

    // Returns a RunnerExit code.
    int Run();

private:
    int Assemble();
    int Start();
    int PrintErrorLog();
    int RunChosenTests();
    int RunSelfCal();
    int RunOneTest();
    void PrintSummary();
    bool KeepOutputs();
    bool KeepReport();

    const RunnerOptions& Options;
    QTextStream& Out;
    PrintingOperator Op;
    HistoryLocation HistoryWhere;
    std::unique_ptr<Station> Bench;
    Context Ctx;
    ScriptedLogDialogs LogForms;
    bool WantLog = false;
    HeadlessView View;
    std::unique_ptr<TestProtocol> Protocol;
    HistoryStation Recorded;
    QString OperatorName;
    QDateTime RunStarted;
    StandardsReview Standards;
    TestApplicability Applicable {};
    std::unique_ptr<HistoryRecorder> History;
};

int HeadlessRun::Run()
{
    if (!ScriptAnswers(Options, Op, Out) || !OutputsWritable(Options, Out))
        return RunnerError;
    if (const int problem = Assemble(); problem != RunnerPassed)
        return problem;

    int result = RunnerPassed;
    const double started = Ctx.Time->Now();
    try {
        BeginLoad(Ctx, *Protocol);
        LoadProgram(Ctx, *Protocol);
        if (Options.ErrorLog)
            return PrintErrorLog();
        if (const int problem = Start(); problem != RunnerPassed)
            return problem;
        result = RunChosenTests();
        // A test that cannot run here ends the run at once, without a summary.
        if (result == RunnerError)
            return result;
    } catch (const ProgramEnded&) {
        if (const QString lost = Ctx.Driver->BusLost(); !lost.isEmpty())
            Out << "# " << BusLostText(lost) << '\n';
        Out << "# The program ended.\n";
        Out.flush();
        return RunnerError;
    }
    // A bus that went during the tests ended them; what was measured before
    // is still kept below, but the run is no result.
    const QString lostBus = Ctx.Driver->BusLost();
    if (!lostBus.isEmpty())
        Out << "# " << BusLostText(lostBus) << '\n';
    if (Options.Test != QLatin1String("none")) {
        int pass = 0;
        int fail = 0;
        int na = 0;
        const QStringList status = TestProtocol::StatusLines(Ctx.State, &pass, &fail, &na);
        for (const QString& line :
            RunSummary(status, pass, fail, na, Ctx.Time->Now() - started, Bench->Simulated()))
            Out << line << '\n';
    }
    const bool notKept = !KeepOutputs();
    Out.flush();
    if (result == RunnerNothingTested) {
        Out << "# Nothing was tested.\n";
        Out.flush();
        return result;
    }
    if (!lostBus.isEmpty())
        return RunnerError;
    return notKept ? RunnerNotKept : result;
}

// The station, the context and protocol on it, the log window and the
// calibration history: RunnerPassed, or the code the run ends with.
int HeadlessRun::Assemble()
{
    QString error;
    if (!Options.NoHistory && !RunnerHistoryLocation(Options, &HistoryWhere, &error)) {
        Out << "# " << error << '\n';
        return RunnerError;
    }
    if (Options.HistoryBusyTimeoutMs > 0)
        HistoryWhere.BusyTimeoutMs = Options.HistoryBusyTimeoutMs;
    Bench = Station::OpenConfigured(Options.StationFile, 0.0, &error);
    if (!Bench) {
        Out << error << '\n';
        return RunnerError;
    }
    // A bus reached through an adapter or gateway says so first, in the
    // caption's words.
    const QString note = Bench->Driver()->CaptionNote();
    Out << "# Station: " << (note.isEmpty() ? QString() : QLatin1Char('[') + note + QStringLiteral("] "))
        << Bench->Description() << '\n';
    Out.flush();
    // On the simulated station the bench carries out what the prompts ask
    // for by hand (an SG 504 in place of a generator that cannot reach 1 GHz).
    if (Bench->Simulation())
        Bench->Simulation()->Bench().InstallUnattended(Op);

    Ctx.Op = &Op;
    if (!Options.LogFolder.isEmpty())
        Ctx.State.AppDataFolder = Options.LogFolder;

    // With a log folder a run of tests is logged: the creation window gets
    // the serial number, or an ID made of the date and time, once the scope
    // (and with it the log's folder) is known.
    WantLog = !Options.LogFolder.isEmpty() && Options.Test != QLatin1String("none");
    if (WantLog)
        Ctx.LogForms = &LogForms;

    View.LineSink = [this](const QString& line) {
        Out << line << '\n';
        Out.flush();
    };
    // One line before each step of a sequence: where it stands, and about
    // how long the rest takes.
    View.ProgressSink = [this](const SequenceProgress& progress) {
        if (!progress.Active || !progress.InSequence)
            return;
        Out << "~~ " << ProgressLine(progress, progress.StepStarted) << '\n';
        Out.flush();
    };
    Protocol = std::make_unique<TestProtocol>(
        Ctx, View, Options.Tests ? *Options.Tests : StandardTests(), StandardRoutines());
    Ctx.Host = Protocol.get();

    // Every finished test goes to the calibration history; results a server
    // could not take earlier are sent first.
    Recorded = AssembleSession(Ctx, *Protocol, *Bench, Options.NoHistory ? nullptr : &HistoryWhere, History);
    OperatorName = Options.Operator.isEmpty() ? LoginName() : Options.Operator.trimmed();
    RunStarted = QDateTime::currentDateTime();
    if (History) {
        History->SetSerial(Options.Serial);
        History->SetOperator(OperatorName, Options.Comment);
    }
    return RunnerPassed;
}

// --errlog: the scope's error log and its status.
int HeadlessRun::PrintErrorLog()
{
    if (Ctx.State.ScopeDevice == 0) {
        Out << "# No scope found.\n";
        return RunnerError;
    }
    ErrorLogViewer viewer(Ctx);
    viewer.Activate();
    for (const QString& entry : viewer.Entries())
        Out << entry << '\n';
    Out << viewer.StatusText() << '\n';
    Out.flush();
    // A log that could not be read, or not to its end, is no result.
    return viewer.LastReading() == ErrorLogViewer::Reading::Complete ? RunnerPassed : RunnerError;
}

// Once the program is loaded: the log, the first activation, the history
// and the standards. RunnerPassed, or the code the run ends with.
int HeadlessRun::Start()
{
    if (WantLog) {
        ScriptedLogDialogs::Entries entries;
        if (const QString problem = PrepareRunLog(Ctx.State, Options, &entries); !problem.isEmpty()) {
            Out << "# " << problem << '\n';
            return RunnerError;
        }
        LogForms.QueueCreate(entries);
    }
    FirstActivation(Ctx, *Protocol);
    if (History) {
        if (const int sent = History->Start(Ctx); sent > 0)
            Out << "# History: " << sent << " pending test results sent to " << HistoryWhere.Text() << '\n';
        if (!History->Kept()) {
            Out << "# The calibration history " << HistoryWhere.Text()
                << " cannot keep this run's results: " << History->LostReason()
                << "\n# (--no-history runs without it.)\n";
            return RunnerError;
        }
        // The standards are checked once the instruments are known and
        // before the first test; the run keeps them as they are today.
        if (Options.Test != QLatin1String("none")) {
            QString why;
            HistoryStore* store = History->Database(&why);
            const HistoryStation found
                = DescribeStation(Ctx.State, Recorded.Simulated, Recorded.Driver, Recorded.Description);
            Standards = ReviewStandards(
                Ctx, store, found.Instruments, QDate::currentDate(), RefuseOverdueSetting());
            if (Standards.Refused) {
                Out << "# The run was refused: a standard is past its calibration due date.\n";
                return RunnerError;
            }
            History->SetStandards(Standards.Check.Used);
        }
    }
    Applicable = ApplicableTests(*Protocol);
    return RunnerPassed;
}

// The tests --test names: RunnerPassed, RunnerFailed, RunnerNothingTested,
// or RunnerError when they cannot run.
int HeadlessRun::RunChosenTests()
{
    const QString& test = Options.Test;
    // A full sequence offers the log itself.
    if (Ctx.LogForms && test != QLatin1String("all") && test != QLatin1String("none"))
        CreateLogFile(Ctx);
    if (test == QLatin1String("all")) {
        const auto outcome = Protocol->FullSequence();
        // A declined sequence tested nothing: not a pass.
        return outcome == TestProtocol::SequenceOutcome::Passed    ? RunnerPassed
            : outcome == TestProtocol::SequenceOutcome::NotStarted ? RunnerNothingTested
                                                                   : RunnerFailed;
    }
    if (test == QLatin1String("spc"))
        return RunSelfCal();
    if (test != QLatin1String("none"))
        return RunOneTest();
    return RunnerPassed;
}

int HeadlessRun::RunSelfCal()
{
    if (!Protocol->MenuEnabled(Control::SPC)) {
        Out << "# The self calibration is not available in this build.\n";
        return RunnerError;
    }
    int result = RunnerPassed;
    const size_t before = Op.Messages().size();
    Protocol->RunSelfCal();
    const auto messages = Op.Messages();
    for (size_t i = before; i < messages.size(); ++i) {
        if (messages[i].Title == QLatin1String("SPC")
            && !messages[i].Text.contains(QStringLiteral("succesfully performed"))
            && messages[i].Text.startsWith(QStringLiteral("Self Calibration")))
            result = RunnerFailed;
    }
    return result;
}

int HeadlessRun::RunOneTest()
{
    const TestEntry* entry = FindTestByRunnerName(Options.Test);
    if (!Protocol->MenuEnabled(entry->MenuName)) {
        Out << "# " << Ctx.State.TestName[entry->Number]
            << (Protocol->Tests().Has(entry->Number)
                       ? QStringLiteral(" is not available for the ") + Ctx.State.ScopeName
                       : QStringLiteral(" is not available in this build"))
            << ".\n";
        return RunnerError;
    }
    Ctx.State.TestResult[entry->Number] = 0;
    Protocol->RunTest(entry->Number);
    return Ctx.State.TestResult[entry->Number] == 1 ? RunnerPassed : RunnerFailed;
}

// What was asked to be kept: each that was not says why. False when one
// was not, and the run is not reported as a success.
bool HeadlessRun::KeepOutputs()
{
    bool notKept = false;
    if (WantLog) {
        if (Ctx.State.LogWriteFailed) {
            Out << "# The log " << Ctx.State.LogFileName << " in " << LogFolderPath(Ctx.State)
                << " was not fully written (see the File Error above).\n";
            notKept = true;
        } else if (!Ctx.State.LogOpen) {
            Out << "# No log was written.\n";
            notKept = true;
        }
    }
    if (Ctx.State.LogOpen)
        Out << "# Log file: " << LogFilePath(Ctx.State, QStringLiteral(".log")) << '\n';
    if (History && !History->Kept()) {
        Out << "# The results were not kept in the calibration history " << HistoryWhere.Text() << ": "
            << History->LostReason() << '\n';
        notKept = true;
    }
    if (!Options.PdfFile.isEmpty()) {
        QString why;
        if (Options.WritePdf && Options.WritePdf(Options.PdfFile, Protocol->DisplayText(), &why)) {
            Out << "# PDF file: " << Options.PdfFile << '\n';
        } else {
            Out << "# Cannot write the PDF file " << Options.PdfFile
                << (why.isEmpty() ? QString() : QStringLiteral(": ") + why) << '\n';
            notKept = true;
        }
    }
    // Every row says which scope and run it belongs to.
    ResultIdentity identity;
    identity.Model = Ctx.State.ScopeName;
    identity.Serial = NormalSerial(Ctx.State.LogOpen ? Ctx.State.ScopeSerial : Options.Serial);
    if (History) {
        identity.RunId = History->RunKey();
        identity.RunDate = History->RunStarted();
    }
    if (!identity.RunDate.isValid())
        identity.RunDate = RunStarted.toUTC();
    if (!Options.CsvFile.isEmpty()) {
        QString why;
        if (WriteResultCsv(Options.CsvFile, Protocol->Results(), &why, identity, Options.AllAttempts)) {
            Out << "# CSV file: " << Options.CsvFile << '\n';
        } else {
            Out << "# Cannot write the CSV file " << Options.CsvFile << ": " << why << '\n';
            notKept = true;
        }
    }
    if (!Options.XlsxFile.isEmpty()) {
        QString why;
        if (WriteResultXlsx(Options.XlsxFile,
                Options.AllAttempts ? Protocol->Results() : CompletedAttempts(Protocol->Results()), identity,
                &why)) {
            Out << "# Excel file: " << Options.XlsxFile << '\n';
        } else {
            Out << "# Cannot write the Excel file " << Options.XlsxFile << ": " << why << '\n';
            notKept = true;
        }
    }
    if (!KeepReport())
        notKept = true;
    // Results measured with an overdue standard are not traceable: the
    // operator acknowledged it, and the exit code says it unless allowed.
    if (!Standards.Check.Overdue.empty()) {
        QStringList names;
        for (const RunStandard& overdue : Standards.Check.Overdue)
            names << overdue.Model;
        Out << "# Overdue standards were used: " << names.join(QStringLiteral(", "))
            << (Options.AllowOverdue ? QStringLiteral(" (allowed)") : QString()) << '\n';
        if (!Options.AllowOverdue)
            notKept = true;
    }
    return !notKept;
}

// --report: the calibration report. False when it was asked for and not written.
bool HeadlessRun::KeepReport()
{
    if (Options.ReportFile.isEmpty())
        return true;
    SessionFacts facts;
    facts.Serial = NormalSerial(Ctx.State.LogOpen ? Ctx.State.ScopeSerial : Options.Serial);
    facts.Started = RunStarted;
    facts.Station = Bench->Description();
    facts.Operator = OperatorName;
    facts.Comment = Options.Comment;
    facts.Standards = Standards.Check;
    facts.Applicable = Applicable;
    const CalibrationReportData report = SessionReport(Ctx.State, *Protocol, facts);
    QString why;
    if (Options.WriteReport && Options.WriteReport(Options.ReportFile, report, &why)) {
        Out << "# Calibration report: " << Options.ReportFile << '\n';
        return true;
    }
    Out << "# Cannot write the calibration report " << Options.ReportFile
        << (why.isEmpty() ? QString() : QStringLiteral(": ") + why) << '\n';
    return false;
}

} // namespace

int RunHeadless(const RunnerOptions& options, QTextStream& out)
{
    if (!options.History.isEmpty())
        return PrintHistory(options, out);
    if (options.ListStandards || !options.StandardsImport.isEmpty())
        return StandardsCommand(options, out);
    if (!options.Parameters.isEmpty())
        return ParametersCommand(options, out);
    HeadlessRun run(options, out);
    return run.Run();
}

#pragma once

#include "app/TestRegistry.h"
#include "core/ScriptedOperator.h"
#include "report/CalibrationReport.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QTextStream;

// veriscope-run: the program's start-up and tests without a window. Every
// display line and every message goes to the output, in order.

struct RunnerOptions {
    QString StationFile; // empty: the configured or default station
    QString Test = QStringLiteral("all"); // a test name, "spc", "all" or "none"
    QString LogFolder; // set: the application-data folder, and a log is made
    QString AnswersFile; // the operator's answers
    QString Serial; // the scope's serial number for the log; empty: an ID from the time
    QString Parameters; // set: print the parameter tables of this model or "all", run nothing
    QString PdfFile; // set: the display is written to this PDF file after the run
    QString CsvFile; // set: the result records are written to this CSV file after the run
    bool AllAttempts = false; // the CSV keeps stopped attempts' lines too, with an attempt column
    QString XlsxFile; // set: the result records are written to this Excel workbook after the run
    bool ErrorLog = false; // print the scope's error log and its status, run nothing
    QString Database; // the calibration history's URL for this run; empty: the "HistoryDatabase" setting
    QString History; // set: print this serial number's runs from the history, run nothing
    QString Quantity; // with History: print this quantity's readings instead
    bool NoHistory = false; // the run's results are not kept in the calibration history
    bool OverwriteLog = false; // a log of the same name is replaced; otherwise the run is refused
    int HistoryBusyTimeoutMs = 0; // set: how long a history write waits for another writer's lock
    bool ListStandards = false; // print the station standards register, run nothing
    QString StandardsImport; // set: load this CSV into the register, print it, run nothing
    QString Operator; // who runs the tests; empty: the login name
    QString Comment; // why, stored with the run and printed in the report
    bool AllowOverdue = false; // an overdue standard does not make the exit code 3
    QString ReportFile; // set: the calibration report is written to this PDF file after the run
    // Writes the calibration report as a PDF file (the program supplies it,
    // as WritePdf). False when the file failed, with the reason in `error`.
    std::function<bool(const QString& fileName, const CalibrationReportData& report, QString* error)>
        WriteReport;
    // Writes the display text as a PDF file (the program supplies it; the
    // runner's logic draws nothing itself). False when the file failed,
    // with the reason in `error`.
    std::function<bool(const QString& fileName, const QString& display, QString* error)> WritePdf;
    // The tests the run may use; the standard ones when unset.
    std::optional<TestRegistry> Tests;
};

// One option of the runner's command line: it takes a value or sets a flag.
// The parser reads this table; the suite compares it with the usage text and
// the manual page, so an option cannot be added without being documented.
struct RunnerOption {
    const char* Name;
    QString RunnerOptions::*Value;
    bool RunnerOptions::*Flag;
};

// Every option apart from --help and --version, which are answered before
// the parser runs.
const std::vector<RunnerOption>& RunnerOptionTable();

// Exit codes. Error: the run could not be made as asked (a bad argument or
// station, no scope, the program ended, the bus lost, an output asked for that cannot be
// written, found before the first test). NotKept: the tests ran but an
// output asked for (log, .tst, CSV, PDF, history) was not written.
// The same NotKept code ends a run made with a standard past its due date,
// unless AllowOverdue: its results are not traceable.
// NothingTested: the full sequence was declined, so no test ran. A test
// stopped before its result is Failed: the scope was not verified.
enum RunnerExit {
    RunnerPassed = 0,
    RunnerFailed = 1,
    RunnerError = 2,
    RunnerNotKept = 3,
    RunnerNothingTested = 4,
};

bool ParseRunnerArguments(const QStringList& arguments, RunnerOptions& options, QString* error);
QString RunnerUsage();

// Answer script: one rule per line, "fragment => button"; a message whose
// text or title contains the fragment gets the button (OK, Cancel, Abort,
// Retry, Ignore, Yes, No, or its code 1-7). The first matching line wins;
// "#" starts a comment line. A message no rule matches gets the
// affirmative button of its set.
bool ParseAnswerScript(const QString& script, ScriptedOperator& op, QString* error);
// The button name of a code ("Yes"), or the number as text.
QString ButtonName(int button);

// The button that stops what a message asks for: Cancel, Abort or No,
// whichever its set offers (Cancel before No, as No often means "go on
// without"); 0 for OK alone.
int StopButton(int style);

// Nobody at the bench can fix what makes a question come back. When the same
// message (title and text) would get the same answer for the Limit-th time in
// a row, it gets its stop button instead, so the test ends through its own
// abort path rather than asking for ever. Notes with OK alone in between do
// not break the row. A healthy run never asks the same question twice in a
// row; a rule answering a retry question still gets its way Limit - 1 times.
class RepeatedQuestionGuard {
public:
    static constexpr int Limit = 25;
    // The answer to give; Stopped() tells whether it replaced `answer`.
    int Review(const QString& title, const QString& text, int style, int answer);
    bool Stopped() const { return LastStopped; }

private:
    QString Title;
    QString Text;
    int Answer = 0;
    int Count = 0;
    bool LastStopped = false;
};

// An operator that answers like ScriptedOperator and prints every message
// and status note as it goes; a question asked in a loop is stopped (see
// RepeatedQuestionGuard) with one line saying so. An answer that is not a
// button of its message (Cancel to an OK box) is refused, with a line
// saying so, and the box's default button answers instead.
class PrintingOperator : public ScriptedOperator {
public:
    explicit PrintingOperator(QTextStream& out);
    int ShowMessage(const QString& text, int style, const QString& title) override;
    void ShowInfo(const QString& text) override;

private:
    QTextStream& Out;
    RepeatedQuestionGuard Guard;
    int Refused = 0; // the last message's answer that was not one of its buttons
};

// The parameter tables of every test for one model ("754D") or for all
// models ("all"), as the parameter viewer lists them. False for a model the
// catalogue does not know.
bool PrintParameterTables(const QString& model, QTextStream& out);

// A duration as the summary gives it, to the second: "1 h 12 min 5 s",
// "4 min 0 s", "35 s".
QString DurationText(double seconds);
// The summary after a run: the status list as the status frame shows it, the
// PASS/FAIL/N/A counters and the duration (virtual on the simulated station:
// what the run would take on a real one).
QStringList RunSummary(
    const QStringList& statusLines, int pass, int fail, int na, double seconds, bool simulated);

// Why `file` cannot take an output of the run (the CSV or the PDF), or empty
// when it can: its folder must exist and take a new file, and what stands
// there already must be a plain file.
QString OutputFileProblem(const QString& file);

// Runs the program headless; returns a RunnerExit code.
int RunHeadless(const RunnerOptions& options, QTextStream& out);

/*
 * Tests reading, clearing, saving and printing a scope's error log. The viewer sends ERRLOG? for a
 * first batch of quoted strings, then ERRLOG:NEXT? until an answer holds no further entry, a query
 * goes unanswered or the entry bound is passed. LogScope plays back prepared answers on a small
 * bus to reach each of these ends, and later tests repeat the reading with the full simulated
 * station and the headless runner. Messages, dialogs and print targets are recorded, so the tests
 * compare exact texts, bytes and positions.
 */
#include "tools/errorlog/ErrorLog.h"

#include "app/HeadlessRunner.h"
#include "core/AppSettings.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "report/PrintText.h"
#include "sim/SimBus.h"
#include "support/FileSizeLimit.h"
#include "support/ModelStation.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"
#include "support/TestDevices.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// A scope that answers ERRLOG? with one text and each ERRLOG:NEXT? with the
// next of a list ("" once the list is used up), recording what it was sent.
class LogScope : public ScriptDevice {
public:
    QByteArray First;
    std::deque<QByteArray> Next;
    // Counts only the follow-up queries that got an answer; one met with silence does not raise
    // it.
    int NextQueries = 0;
    // Set: the log queries answered before the scope falls silent.
    std::optional<int> Answered;
    // Set: what every ERRLOG:NEXT? gets once the list is used up.
    std::optional<QByteArray> Forever;

    void Write(const QByteArray& message) override
    {
        // Trimmed so that a line end added on the way does not spoil the comparisons here and in
        // the tests.
        const QByteArray m = message.trimmed();
        Received.push_back(m);
        if (m != "ERRLOG?" && m != "ERRLOG:NEXT?")
            return;
        // The count is tested before it is lowered, and goes on below zero, so the silence lasts.
        // With 1, ERRLOG? is answered and the first ERRLOG:NEXT? is not; with 0 nothing is.
        // Leaving without queuing an answer makes the reader time out.
        if (Answered && (*Answered)-- <= 0)
            return;
        if (m == "ERRLOG?") {
            QueueAnswer(First + "\n");
        } else {
            ++NextQueries;
            // Forever stands in only while Next is empty, so a case can give some single answers
            // and then repeat one without end. Without it the answer is a pair of quotes with
            // nothing between, the scope's sign that the log is over.
            QByteArray answer = Forever.value_or("\"\"");
            if (!Next.empty()) {
                answer = Next.front();
                Next.pop_front();
            }
            QueueAnswer(answer + "\n");
        }
    }
};

// The scope alone on a simulated bus, claimed as the scope under test.
struct LogBus {
    // The order of the members matters: the bus is built on T's clock and Ctx refers into T, so T
    // must come first.
    TestContext T;
    SimBus Bus { T.Time };
    Context& Ctx = T.Ctx;
    std::shared_ptr<LogScope> Scope = std::make_shared<LogScope>();

    explicit LogBus(const QString& scopeName = QStringLiteral("TDS 544A"))
    {
        Ctx.Driver = &Bus;
        // The device is attached at address 1 before the handle for that address is opened.
        Bus.Attach(1, Scope);
        // Board 0, primary address 1, no secondary address, a limit of one second, the end line
        // asserted on writes and no end character. The one-second limit is what turns a silent
        // scope into a failed query.
        Ctx.State.ScopeDevice = static_cast<int16_t>(Bus.ibdev(0, 1, 0, Gpib::T1s, 1, 0));
        // The viewer takes the model number from this name, and that number decides whether an
        // entry beginning with 0 ends the log.
        Ctx.State.ScopeName = scopeName;
    }
};

// Readings that end normally. The fields are filled by position, so a new one must be added to
// each case in the same place.
struct ReadCase {
    const char* Name;
    QByteArray First;
    std::vector<QByteArray> Next;
    QString ScopeName;
    QStringList Entries;
    int NextQueries;
    QString Status;
    // why this case matters
    const char* Why;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ReadErrorLog : public ::testing::TestWithParam<ReadCase> { };

// NextQueries is compared as well as the entries: a reader that asked too often, or stopped early
// by luck, could still produce the right list.
TEST_P(ReadErrorLog, ListsTheEntriesAndSaysHowMany)
{
    const ReadCase& c = GetParam();
    LogBus bus(c.ScopeName);
    bus.Scope->First = c.First;
    bus.Scope->Next.assign(c.Next.begin(), c.Next.end());
    ErrorLogViewer viewer(bus.Ctx);
    viewer.ReadErrorLog();
    EXPECT_EQ(viewer.Entries(), c.Entries) << c.Why;
    EXPECT_EQ(bus.Scope->NextQueries, c.NextQueries) << c.Why;
    EXPECT_EQ(viewer.StatusText(), c.Status) << c.Why;
    // Clearing, printing and saving make sense only with something in the list.
    EXPECT_EQ(viewer.CommandsEnabled(), !c.Entries.isEmpty());
}

// "TwoQuotedThenEmpty" takes two strings, stops at the empty third, and asks once more to learn
// that the log is over. "EntriesBeyondTheFirstAnswer" needs three further queries: for "b", for
// "c", whose second string is passed over, and for the empty one. In
// "ZeroEntryEndsTheReadingOn544A" the "b" behind "0 end" is never reached, while model 300 lists
// "0 a" because it is not above 309.
INSTANTIATE_TEST_SUITE_P(Answers, ReadErrorLog,
    ::testing::Values(ReadCase { "TwoQuotedThenEmpty", "\"E1 fault\",\"E2 fault\",\"\"", { "\"\"" },
                          "TDS 544A", { "E1 fault", "E2 fault" }, 1, " 2 logged errors found.",
                          "the empty string ends the first answer; the next query ends the log" },
        ReadCase { "EntriesBeyondTheFirstAnswer", "\"a\"", { "\"b\"", "\"c\",\"ignored\"", "\"\"" },
            "TDS 544A", { "a", "b", "c" }, 3, " 3 logged errors found.",
            "each further query adds its first quoted string and is asked again" },
        ReadCase { "ZeroEntryEndsTheReadingOn544A", "\"a\",\"0 end\",\"b\"", { "\"0 more\"" }, "TDS 544A",
            { "a" }, 1, " 1 logged error found.",
            "an entry beginning with 0 is not listed and ends each step" },
        ReadCase { "ZeroEntryListedOnLowModelNumber", "\"0 a\"", { "\"\"" }, "TDS 300", { "0 a" }, 1,
            " 1 logged error found.", "the end mark applies only to model numbers above 309" },
        ReadCase { "EmptyAnswerStillAsksNextOnce", "", {}, "TDS 544A", {}, 1, " No logged errors found.",
            "no entries in the first answer still leads to one further query" },
        ReadCase { "UnquotedAnswerStillAsksNextOnce", "no log", { "nothing" }, "TDS 544A", {}, 1,
            " No logged errors found.", "an answer without quotes holds no entry" },
        ReadCase { "UnclosedQuoteIsNoEntry", "\"a\",\"half", { "\"b" }, "TDS 544A", { "a" }, 1,
            " 1 logged error found.", "a quote without its partner ends the reading" }),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

// Readings that do not end where the scope says its log ends.
struct FailedReadCase {
    const char* Name;
    QByteArray First;
    std::vector<QByteArray> Next;
    std::optional<int> Answered;
    std::optional<QByteArray> Forever;
    qsizetype Entries;
    int NextQueries;
    ErrorLogViewer::Reading Outcome;
    QString Status;
    const char* Why;
};

void PrintTo(const FailedReadCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ReadErrorLogFailure : public ::testing::TestWithParam<FailedReadCase> { };

// What was read before the trouble stays in the list and stays usable, so the commands depend on
// the entries alone and not on the outcome.
TEST_P(ReadErrorLogFailure, SaysWhyTheListEndsAndKeepsWhatWasRead)
{
    const FailedReadCase& c = GetParam();
    LogBus bus;
    bus.Scope->First = c.First;
    bus.Scope->Next.assign(c.Next.begin(), c.Next.end());
    bus.Scope->Answered = c.Answered;
    bus.Scope->Forever = c.Forever;
    ErrorLogViewer viewer(bus.Ctx);
    viewer.ReadErrorLog();
    EXPECT_EQ(viewer.Entries().size(), c.Entries) << c.Why;
    EXPECT_EQ(bus.Scope->NextQueries, c.NextQueries) << c.Why;
    // The outcome is checked apart from the status text, because callers can act on it without
    // reading the text.
    EXPECT_EQ(viewer.LastReading(), c.Outcome) << c.Why;
    EXPECT_EQ(viewer.StatusText(), c.Status) << c.Why;
    EXPECT_EQ(viewer.CommandsEnabled(), c.Entries > 0);
    // A failed query is still a failure on the bus for whoever comes next.
    EXPECT_EQ(bus.Ctx.State.BusFailedSinceResult, c.Outcome == ErrorLogViewer::Reading::Unreadable);
}

// For 3 it gives "E1","E2","E3", with no empty string at the end. The first answer alone therefore
// does not say that the log is over, and a follow-up query is needed to find out.
QByteArray QuotedEntries(int count)
{
    QByteArrayList quoted;
    for (int i = 1; i <= count; ++i)
        quoted << "\"E" + QByteArray::number(i) + "\"";
    return quoted.join(',');
}

// Each answer holds one entry, numbered from `from` up to from + count - 1, so the numbers can
// continue those of QuotedEntries.
std::vector<QByteArray> OneEntryEach(int from, int count)
{
    std::vector<QByteArray> answers;
    for (int i = from; i < from + count; ++i)
        answers.push_back("\"E" + QByteArray::number(i) + "\"");
    return answers;
}

// Taken from the viewer, so the cases below follow if its bound changes.
constexpr int Max = ErrorLogViewer::MaxEntries;
using Reading = ErrorLogViewer::Reading;

// With the endless scope the first answer gives one entry, Max - 1 queries fill the list, and one
// more shows that there is still something: Max queries. At exactly the bound, 4 entries and Max -
// 4 further ones fill the list, and the extra query returns the empty string, so the reading
// counts as complete. A first answer of Max + 5 entries already proves that there is more, so no
// further query is sent.
INSTANTIATE_TEST_SUITE_P(Answers, ReadErrorLogFailure,
    ::testing::Values(FailedReadCase { "FirstQueryUnanswered", "\"a\"", {}, 0, std::nullopt, 0, 0,
                          Reading::Unreadable, " The error log could not be read.",
                          "a scope that refuses the log (a wrong password) has not an empty log" },
        FailedReadCase { "NextQueryUnanswered", "\"a\",\"b\"", {}, 1, std::nullopt, 2, 0, Reading::Unreadable,
            " 2 logged errors found; the rest could not be read.",
            "what came before the silence stays, and the status says the list is not all" },
        FailedReadCase { "NextAnswersForever", "\"a\"", {}, std::nullopt, QByteArray("\"again\""), Max, Max,
            Reading::Stopped, QStringLiteral(" Stopped at %1 logged errors; the scope has more.").arg(Max),
            "a scope that never answers the end is read up to the bound, and one more to know" },
        FailedReadCase { "FirstAnswerBeyondTheBound", QuotedEntries(Max + 5), {}, std::nullopt, std::nullopt,
            Max, 0, Reading::Stopped,
            QStringLiteral(" Stopped at %1 logged errors; the scope has more.").arg(Max),
            "the bound counts the entries of the first answer too" },
        FailedReadCase { "ExactlyTheBound", QuotedEntries(4), OneEntryEach(5, Max - 4), std::nullopt,
            std::nullopt, Max, Max - 4 + 1, Reading::Complete,
            QStringLiteral(" %1 logged errors found.").arg(Max),
            "a log of exactly the bound ends where the scope says" }),
    [](const ::testing::TestParamInfo<FailedReadCase>& info) { return std::string(info.param.Name); });

// The order is what counts: a locked scope answers no log query, so the password has to go out
// before ERRLOG?. At least three messages must be there, as the reading may add ERRLOG:NEXT?
// behind them.
TEST(ErrorLogViewer, RefreshSendsHeadersOffAndThePasswordFromTheSettingBeforeReading)
{
    LogBus bus;
    bus.Scope->First = "\"x\"";
    ErrorLogViewer viewer(bus.Ctx);
    viewer.Refresh();
    ASSERT_GE(bus.Scope->Received.size(), 3u);
    EXPECT_EQ(bus.Scope->Received[0], "HEAD 0");
    EXPECT_EQ(bus.Scope->Received[1], QByteArray("PASSWORD ") + ScopeServicePassword().toUtf8());
    EXPECT_EQ(bus.Scope->Received[2], "ERRLOG?");
    // The password is never shown to the operator.
    for (const auto& call : bus.T.Op.Calls())
        EXPECT_FALSE(call.Text.contains(ScopeServicePassword()));
}

// The number of Answers is also the number of questions expected, so a question too many or too
// few fails the case.
struct ClearCase {
    const char* Name;
    std::vector<int> Answers;
    bool Cleared;
    const char* Why;
};

void PrintTo(const ClearCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ClearErrorLog : public ::testing::TestWithParam<ClearCase> { };

TEST_P(ClearErrorLog, NeedsTwoYesAnswersAndReadsTheLogAgain)
{
    const ClearCase& c = GetParam();
    LogBus bus;
    bus.Scope->First = "\"old\"";
    ErrorLogViewer viewer(bus.Ctx);
    viewer.ReadErrorLog();
    ASSERT_EQ(viewer.Entries(), QStringList { "old" });
    // Emptied so that element 0 is the first message sent by the clearing itself.
    bus.Scope->Received.clear();
    // LogScope only records ERRLOG CLEAR and does not act on it. The emptied log is prepared by
    // hand here, before the clearing reads it again.
    bus.Scope->First = "\"\"";
    for (int answer : c.Answers)
        bus.T.Op.Answer(answer);

    EXPECT_EQ(viewer.Clear(), c.Cleared) << c.Why;
    const auto messages = bus.T.Op.Messages();
    // Fatal because element 0 is read below. It also shows that a No to the first question ends
    // the matter without a second one.
    ASSERT_EQ(messages.size(), c.Answers.size());
    EXPECT_EQ(
        messages[0].Text, "This will clear the error log in the scope.\nAre you sure you want to do this ?");
    EXPECT_EQ(messages[0].Style, StyleYesNo);
    EXPECT_EQ(messages[0].Title, "Clear Error Log");
    if (messages.size() > 1) {
        EXPECT_EQ(messages[1].Text, "Click Yes to confirm.");
    }
    // The size is tested first, since after a No nothing may have been sent at all.
    const bool sent = !bus.Scope->Received.empty() && bus.Scope->Received[0] == "ERRLOG CLEAR";
    EXPECT_EQ(sent, c.Cleared);
    if (c.Cleared) {
        // No password here; the log is read again at once.
        ASSERT_GE(bus.Scope->Received.size(), 2u);
        EXPECT_EQ(bus.Scope->Received[1], "ERRLOG?");
        EXPECT_TRUE(viewer.Entries().isEmpty());
        EXPECT_EQ(viewer.StatusText(), " No logged errors found.");
    } else {
        // A declined clearing does not even read again: the scope would now report an empty log,
        // so the old entry could not have survived a new reading.
        EXPECT_EQ(viewer.Entries(), QStringList { "old" });
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ClearErrorLog,
    ::testing::Values(ClearCase { "YesYes", { ButtonYes, ButtonYes }, true, "both questions confirmed" },
        ClearCase { "No", { ButtonNo }, false, "the first No stops before the second question" },
        ClearCase { "YesNo", { ButtonYes, ButtonNo }, false, "the confirmation can still be declined" }),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.Name); });

// The lines are split at LF only, so each keeps its CR, which is how the CR LF line ends are
// checked. The entries follow directly after the second empty line, one to a line.
TEST(ErrorLogFile, BeginsWithAnEmptyLineTheHeaderAndAnEmptyLine)
{
    QTemporaryDir dir;
    LogBus bus;
    bus.Scope->First = "\"e1\",\"e2\"";
    ErrorLogViewer viewer(bus.Ctx);
    viewer.ReadErrorLog();
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    bus.T.Op.AnswerDialog(path);
    // The date is handed in, so the header does not depend on the day the test runs.
    const QDate date(2025, 3, 4);
    ASSERT_TRUE(viewer.CopyToFile(date));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "\r");
    EXPECT_EQ(lines[1], (ErrorLogHeader(QStringLiteral("TDS 544A"), date) + QStringLiteral("\r")).toUtf8());
    EXPECT_TRUE(lines[1].startsWith("Error Log from TDS 544A, S/N ________________ / "));
    EXPECT_EQ(lines[2], "\r");
    EXPECT_EQ(lines[3], "e1\r");
    EXPECT_EQ(lines[4], "e2\r");
    EXPECT_FALSE(file.readAll().contains(ScopeServicePassword().toUtf8()));
}

// Both attempts return false, but only the real failure raises a message. The check after the
// cancel must come before the second attempt, while no message has been recorded.
TEST(ErrorLogFile, AFailedWriteSaysSoAndACancelWritesNothing)
{
    QTemporaryDir dir;
    LogBus bus;
    bus.Scope->First = "\"e1\"";
    ErrorLogViewer viewer(bus.Ctx);
    viewer.ReadErrorLog();
    bus.T.Op.AnswerDialog(QString());
    EXPECT_FALSE(viewer.CopyToFile(QDate(2025, 3, 4)));
    EXPECT_TRUE(bus.T.Op.Messages().empty());

    // The folder "missing" does not exist, so the file cannot be created there.
    bus.T.Op.AnswerDialog(dir.filePath(QStringLiteral("missing/log.txt")));
    EXPECT_FALSE(viewer.CopyToFile(QDate(2025, 3, 4)));
    const auto messages = bus.T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Title, "File Error");
}

// Bytes from the scope are taken as Latin-1, one character each, and must leave the same way.
// Written as UTF-8, the single byte B5 would become the pair C2 B5.
TEST(ErrorLogFile, IsEightBitTextLikeTheProgramsOtherFiles)
{
    QTemporaryDir dir;
    LogBus bus;
    // The scope's bytes: 0xB5 is the micro sign in Latin-1.
    bus.Scope->First = "\"delay 5 \xB5s\"";
    ErrorLogViewer viewer(bus.Ctx);
    viewer.ReadErrorLog();
    ASSERT_EQ(viewer.Entries(), QStringList { QStringLiteral("delay 5 \u00B5s") });
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    bus.T.Op.AnswerDialog(path);
    ASSERT_TRUE(viewer.CopyToFile(QDate(2025, 3, 4)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The line break in front shows that the entry fills a line of its own, and the one behind
    // that it ends the file.
    EXPECT_TRUE(bytes.endsWith("\r\ndelay 5 \xB5s\r\n")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("\xC2\xB5"));
}

// The old file must survive a write that fails at any point, so it may not be truncated or
// overwritten before the new text is completely written.
TEST(ErrorLogFile, AFileThatCannotGrowKeepsTheEarlierCopyAndSaysWhy)
{
    struct Case {
        const char* Why;
        rlim_t Limit;
    };
    const Case cases[] = {
        { "not one byte fits", 0 },
        { "the header is cut", 20 },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        LogBus bus;
        bus.Scope->First = "\"e1\",\"e2\"";
        ErrorLogViewer viewer(bus.Ctx);
        viewer.ReadErrorLog();
        const QString path = dir.filePath(QStringLiteral("ErrorLog1.txt"));
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier copy\r\n");
        // Closed so that the contents are on disk before the copy is tried, and so that the same
        // object can be opened again for the comparison.
        earlier.close();
        bus.T.Op.AnswerDialog(path);
        // A file size limit applies to a whole process, so the copy runs in a child and this
        // process keeps its own limit. The result and the messages are put into one text inside
        // the call and compared outside.
        const auto told = InChildWithFileSizeLimit(c.Limit, [&] {
            const bool copied = viewer.CopyToFile(QDate(2025, 3, 4));
            QByteArray out = copied ? "copied\n" : "failed\n";
            for (const auto& m : bus.T.Op.Messages())
                out += m.Title.toUtf8() + ": " + m.Text.toUtf8() + '\n';
            return out;
        });
        ASSERT_TRUE(told) << c.Why;
        // "File too large" is the system's text for a write beyond the size limit, so the reason
        // shown comes from the failed write itself.
        EXPECT_EQ(*told, "failed\nFile Error: Can't write the file " + path.toUtf8() + "\nFile too large\n")
            << c.Why;
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), QByteArray("earlier copy\r\n")) << c.Why;
        earlier.close();
    }
}

// Records what is printed, page by page, with each line's top in millimetres.
class RecordingTarget : public PrintTarget {
public:
    struct Line {
        int Page;
        QString Text;
        double TopMm;
    };
    std::vector<Line> Lines;
    int Page = 1;
    QString Font;
    void SetFont(const QString& family, double points) override
    {
        Font = family + QLatin1Char(' ') + QString::number(points);
    }
    // Only counts. The vertical position is left as it is, and going back to the top is up to the
    // printing code.
    void NewPage() override { ++Page; }
    void Print(const QString& text, uint32_t) override
    {
        // Twips are converted to millimetres so that the tests can be written in paper
        // measurements.
        Lines.push_back({ Page, text, CurrentY / TwipsPerMillimetre });
    }
};

TEST(ErrorLogPrintout, HeaderOnTheFirstCopyOnlyEntriesTenMillimetresBelowIt)
{
    // The returned function remembers that it has run: its first call prints the header and the
    // next leaves it out. Both calls must therefore go to the same object, with one target for
    // each copy.
    const auto body = ErrorLogPrintout(QStringLiteral("Error Log from TDS 544A"), { "a", "b" });
    RecordingTarget first, second;
    body(first);
    body(second);
    EXPECT_EQ(first.Font, "Arial Narrow 10");
    ASSERT_EQ(first.Lines.size(), 3u);
    EXPECT_EQ(first.Lines[0].Text, "Error Log from TDS 544A");
    EXPECT_NEAR(first.Lines[0].TopMm, 15, 0.01);
    // The header's top is at 15 mm and the first entry 10 mm below it. From there the lines are 5
    // mm apart, which puts the second entry at 30 mm.
    EXPECT_NEAR(first.Lines[1].TopMm, 25, 0.01);
    EXPECT_NEAR(first.Lines[2].TopMm, 30, 0.01);
    ASSERT_EQ(second.Lines.size(), 2u);
    EXPECT_EQ(second.Lines[0].Text, "a");
    EXPECT_EQ(second.Lines[1].Text, "b");
}

TEST(ErrorLogPrintout, ALongLogGoesOnToTheNextPageInsteadOfOffThePaper)
{
    QStringList entries;
    for (int i = 0; i < 120; ++i)
        entries << QString::number(i);
    RecordingTarget target;
    PrintErrorLog(target, QStringLiteral("H"), entries, true);
    // The header and 120 entries, so no line is lost at a page break.
    ASSERT_EQ(target.Lines.size(), 121u);
    // With 5 mm a line, no more than 57 tops fit below the limit of 285 mm. Two pages hold 114 at
    // the most, fewer than the 121 lines printed.
    EXPECT_GE(target.Page, 3);
    for (const auto& line : target.Lines)
        EXPECT_LT(line.TopMm, 285.0) << line.Text.toStdString();
}

// The simulated station's scope with three entries, read as the program does.
struct StationCase {
    const char* Name;
    QStringList Log;
    const char* Why;
};

class StationErrorLog : public ::testing::TestWithParam<StationCase> { };

void PrintTo(const StationCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The same log is read in two ways, by the command-line runner from a station file and by a viewer
// on a started station, and both must list the same entries.
TEST_P(StationErrorLog, TheRunnerAndTheViewerListTheSimulatedScopesLog)
{
    const StationCase& c = GetParam();
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    options.ScopeFaults = QJsonObject { { QStringLiteral("errorLog"), QJsonArray::fromStringList(c.Log) } };
    ModelStation station(options);
    const QString file = station.WriteStationFile();
    ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();

    RunnerOptions runner;
    ASSERT_TRUE(ParseRunnerArguments({ "--station", file, "--errlog" }, runner, nullptr));
    // Keeps whatever the run logs inside the station's own temporary folder.
    runner.LogFolder = station.Dir.path();
    QString output;
    QTextStream out(&output);
    EXPECT_EQ(RunHeadless(runner, out), RunnerPassed);
    // The stream may still hold text back, and the string is read directly below.
    out.flush();
    QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList expected = c.Log;
    expected << QStringLiteral(" %1 logged errors found.").arg(c.Log.size());
    ASSERT_GE(lines.size(), expected.size());
    // Only the end of the output is compared, since other lines may come before the log. The
    // entries and the status line must be the last things printed, in this order.
    EXPECT_EQ(lines.mid(lines.size() - expected.size()), expected) << output.toStdString() << c.Why;
    EXPECT_FALSE(output.contains(ScopeServicePassword()));

    ASSERT_TRUE(station.StartUp()) << station.Error.toStdString();
    ErrorLogViewer viewer(station.Ctx);
    // Reads the log and also prepares the caption, so both can be checked after one call.
    viewer.Activate();
    EXPECT_EQ(viewer.Entries(), c.Log) << c.Why;
    EXPECT_TRUE(viewer.CaptionSuffix().endsWith("Connected to TDS 544A @ GPIB Addr: 1"))
        << viewer.CaptionSuffix().toStdString();
}

// "Six" takes both kinds of query: four entries arrive with ERRLOG? and the other two with
// ERRLOG:NEXT?, one each.
INSTANTIATE_TEST_SUITE_P(Logs, StationErrorLog,
    ::testing::Values(
        StationCase { "Three", { "E100 fan", "E200 acq", "E300 cal" }, "three entries fit the first answer" },
        StationCase { "Six", { "e1", "e2", "e3", "e4", "e5", "e6" },
            "the scope gives four in the first answer and the rest one per query" }),
    [](const ::testing::TestParamInfo<StationCase>& info) { return std::string(info.param.Name); });

// The runner's --errlog on a simulated scope whose log can't be read to its
// end: the output says so and the exit code is not a pass.
struct StationFailureCase {
    const char* Name;
    const char* Password; // the "ScopeServicePassword" setting
    QJsonObject Faults;
    qsizetype Entries; // entry lines printed
    int IoErrors; // "I/O Error" messages
    QString Status;
    const char* Why;
};

class StationErrorLogFailure : public ::testing::TestWithParam<StationFailureCase> { };

void PrintTo(const StationFailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The two cases fail for different reasons, no answer at all and no end, and neither may be
// reported as a pass or as an empty log.
TEST_P(StationErrorLogFailure, TheRunnerSaysWhyAndFails)
{
    const StationFailureCase& c = GetParam();
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    options.ScopeFaults = c.Faults;
    ModelStation station(options);
    const QString file = station.WriteStationFile();
    ASSERT_FALSE(file.isEmpty()) << station.Error.toStdString();
    // The settings of this run live in the station's folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, station.Dir.path());
    const QString saved = ScopeServicePassword();
    SetSettingText(QStringLiteral("ScopeServicePassword"), QString::fromLatin1(c.Password));
    // Runs when the test is left, also through a failed ASSERT. It is declared after `saved` and
    // the station, so both still exist when the old password is written back.
    const auto restore
        = qScopeGuard([&saved] { SetSettingText(QStringLiteral("ScopeServicePassword"), saved); });

    RunnerOptions runner;
    ASSERT_TRUE(ParseRunnerArguments({ "--station", file, "--errlog" }, runner, nullptr));
    runner.LogFolder = station.Dir.path();
    QString output;
    QTextStream out(&output);
    EXPECT_EQ(RunHeadless(runner, out), RunnerError) << output.toStdString();
    out.flush();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), c.Status) << c.Why;
    EXPECT_FALSE(output.contains(QStringLiteral("No logged errors found."))) << c.Why;
    // The wrong password gives exactly one: the reading stops at the first unanswered query and
    // does not go on to wait for others. The endless log is answered throughout and gives none.
    EXPECT_EQ(output.count(QStringLiteral("[I/O Error]")), c.IoErrors) << output.toStdString();
    // An entry line starts with "E", digits and a blank, or with "Fault". The status line matches
    // neither form, so it is not counted.
    const qsizetype entries = lines.filter(QRegularExpression(QStringLiteral("^(E[0-9]+ |Fault)"))).size();
    EXPECT_EQ(entries, c.Entries) << c.Why;
    EXPECT_FALSE(output.contains(QString::fromLatin1(c.Password)));
}

// For the endless log, the scope has two entries of its own and goes on after them, so the number
// of printed entries is the bound itself.
INSTANTIATE_TEST_SUITE_P(Logs, StationErrorLogFailure,
    ::testing::Values(StationFailureCase { "WrongPassword", "BASALT",
                          { { QStringLiteral("errorLog"), QJsonArray { QStringLiteral("E100 fan") } } }, 0, 1,
                          " The error log could not be read.",
                          "the locked scope answers no log query: the reading ends at the first" },
        StationFailureCase { "EndlessLog", "GRANITE",
            { { QStringLiteral("errorLog"),
                  QJsonArray { QStringLiteral("E100 fan"), QStringLiteral("E200 acq") } },
                { QStringLiteral("errorLogEndless"), true } },
            ErrorLogViewer::MaxEntries, 0,
            QStringLiteral(" Stopped at %1 logged errors; the scope has more.")
                .arg(ErrorLogViewer::MaxEntries),
            "a log that never ends is read up to the bound" }),
    [](const ::testing::TestParamInfo<StationFailureCase>& info) { return std::string(info.param.Name); });

} // namespace

/*
 * Runs a simulated 544A station with the faults of each table row and checks that the outcome, the
 * status list and the FAIL lines are those the row predicts. RunFullSequence turns a row's fault
 * objects into a SequenceRun, ExpectedStatus builds the status text the row calls for, and the
 * parameterized test compares the two. A run without faults gives the baseline. The remaining
 * tests run no sequence: they hold the table against the scope's README, the default station's
 * device list and the main README, so the table and its documentation cannot drift apart
 * unnoticed.
 */
#include "FaultGuide.h"

#include "app/HeadlessRunner.h"
#include "app/TestProtocol.h"
#include "core/Operator.h"
#include "support/ModelStation.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// What a full sequence left behind: its outcome, the status list and every
// FAIL line as "<table title>: <line>".
struct SequenceRun {
    // Set when the station fails to start; the other fields then keep their defaults, so a caller
    // checks this one first.
    QString Error;
    TestProtocol::SequenceOutcome Outcome = TestProtocol::SequenceOutcome::NotStarted;
    QString Status;
    QStringList FailLines;
    // The last messages the operator saw, to tell why a sequence ended.
    QStringList LastMessages;
    bool AutoModeOffered = false;
    // Prompts inside the tests to connect a signal by hand (manual operation).
    int HandPrompts = 0;

    std::string Text() const
    {
        return (QStringLiteral("status:\n") + Status + QStringLiteral("\nFAIL lines:\n")
            + FailLines.join(QLatin1Char('\n')) + QStringLiteral("\nlast messages:\n")
            + LastMessages.join(QLatin1Char('\n')))
            .toStdString();
    }
};

// A 544A station with the given faults, and the full sequence as an
// unattended `veriscope-run --test all` runs it: no log, a missing signal
// cancelled, a question asked in a loop stopped.
SequenceRun RunFullSequence(const QJsonObject& scopeFaults, const QJsonObject& deviceFaults)
{
    ModelStation::Options options;
    options.Model = QStringLiteral("544A");
    options.ScopeFaults = scopeFaults;
    options.DeviceFaults = deviceFaults;
    ModelStation station(options);
    SequenceRun run;
    QString title;
    station.View.LineSink = [&run, &title](const QString& line) {
        // A table title is remembered until the next one appears, because a FAIL line does not
        // name its test: "Delay Between Channels - Test ACQ / 4 of 4" leaves "Delay Between
        // Channels" as the prefix for the lines below it.
        const qsizetype mark = line.indexOf(QLatin1String(" - Test "));
        if (mark >= 0)
            title = line.left(mark);
        if (line.endsWith(QLatin1String(" FAIL")))
            run.FailLines << title + QStringLiteral(": ") + line;
    };
    station.Op.AnswerWhen(QStringLiteral("Do you want to create a Log File ?"), ButtonNo);
    station.Op.AnswerWhen(QStringLiteral("Can't detect any signal."), ButtonCancel);
    // The callback holds its own share of the guard, so the guard's memory of earlier questions
    // lasts as long as the callback does.
    auto guard = std::make_shared<RepeatedQuestionGuard>();
    station.Op.Review = [guard](const ScriptedOperator::Call& call) {
        return guard->Review(call.Title, call.Text, call.Style, call.Answer);
    };
    if (!station.StartUp()) {
        run.Error = station.Error;
        return run;
    }
    run.Outcome = station.Protocol->FullSequence();
    run.Status = station.View.StatusList().join(QLatin1Char('\n'));
    const auto messages = station.Op.Messages();
    for (size_t i = 0; i < messages.size(); ++i) {
        const ScriptedOperator::Call& m = messages[i];
        if (m.Title == QLatin1String("Auto mode possible"))
            run.AutoModeOffered = true;
        // Setup prompts to connect something also come up outside the tests, so they are left out
        // by their title; only the others count as manual operation.
        if (m.Title != QLatin1String("Setup") && m.Text.startsWith(QLatin1String("Connect the")))
            ++run.HandPrompts;
        // Keeps the last six messages: of ten, those at index 4 to 9. Adding to i instead of
        // subtracting from the unsigned size keeps this right when there are fewer than six.
        if (i + 6 >= messages.size())
            run.LastMessages << QStringLiteral("[%1] %2 -> %3")
                                    .arg(
                                        m.Title, QString(m.Text).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                                    .arg(m.Answer);
    }
    return run;
}

// The status list a row expects, drawn as the status frame draws it.
QString ExpectedStatus(const FaultGuideRow& row)
{
    ProgramState state;
    TestProtocol::NameTests(state);
    bool ran = row.Outcome != FaultGuideRow::Run::StopsAfterSelfCal;
    // Walks the tests in the order they run, not by number, since a sequence that ends early
    // leaves N/A on whatever would have run later. Once ran is false it stays false, so the stop
    // test and its successors all get 0.
    for (const int n : TestProtocol::FullSequenceOrder()) {
        if (row.Outcome == FaultGuideRow::Run::TerminatedIn && n == row.StopTest)
            ran = false;
        const bool fails
            = std::find(row.FailingTests.begin(), row.FailingTests.end(), n) != row.FailingTests.end();
        // 0 is drawn as N/A, -1 as FAIL and 1 as PASS. Not having run wins over being listed in
        // FailingTests.
        state.TestResult[n] = !ran ? 0 : fails ? -1 : 1;
    }
    return TestProtocol::StatusLines(state, nullptr, nullptr, nullptr).join(QLatin1Char('\n'));
}

TEST(FaultGuide, AHealthy544APassesEveryTest)
{
    const SequenceRun run = RunFullSequence({}, {});
    ASSERT_TRUE(run.Error.isEmpty()) << run.Error.toStdString();
    EXPECT_EQ(run.Outcome, TestProtocol::SequenceOutcome::Passed) << run.Text();
    // With no failing tests and the default outcome Auto, this row makes ExpectedStatus expect a
    // pass for every test.
    const FaultGuideRow healthy { "scope", "", "", "", {}, "", "" };
    EXPECT_EQ(run.Status.toStdString(), ExpectedStatus(healthy).toStdString()) << run.Text();
    EXPECT_TRUE(run.FailLines.isEmpty()) << run.Text();
    EXPECT_TRUE(run.AutoModeOffered) << run.Text();
}

class FaultGuideRows : public testing::TestWithParam<FaultGuideRow> { };

TEST_P(FaultGuideRows, FailsExactlyItsTestsAndLines)
{
    const FaultGuideRow& row = GetParam();
    const SequenceRun run = RunFullSequence(ScopeFaultsOf(row), DeviceFaultsOf(row));
    ASSERT_TRUE(run.Error.isEmpty()) << run.Error.toStdString();

    // A sequence that ends early is reported as Stopped even if tests failed before the end, so
    // this is decided before FailingTests is looked at.
    const bool stops = row.Outcome == FaultGuideRow::Run::StopsAfterSelfCal
        || row.Outcome == FaultGuideRow::Run::TerminatedIn;
    const auto expectedOutcome = stops ? TestProtocol::SequenceOutcome::Stopped
        : row.FailingTests.empty()     ? TestProtocol::SequenceOutcome::Passed
                                       : TestProtocol::SequenceOutcome::Failed;
    EXPECT_EQ(run.Outcome, expectedOutcome) << run.Text();
    const bool manual = row.Outcome == FaultGuideRow::Run::Manual;
    // Rows that stop early must offer auto mode too; only the Manual rows may not.
    EXPECT_EQ(run.AutoModeOffered, !manual) << run.Text();
    if (manual) {
        EXPECT_GT(run.HandPrompts, 0) << run.Text();
    }
    EXPECT_EQ(run.Status.toStdString(), ExpectedStatus(row).toStdString()) << run.Text();

    const QString pattern = QString::fromLatin1(row.LinePattern);
    // An empty regular expression matches any text, so a row without a pattern has to be checked
    // for the absence of FAIL lines instead.
    if (pattern.isEmpty()) {
        EXPECT_TRUE(run.FailLines.isEmpty()) << run.Text();
        return;
    }
    const QRegularExpression lines(pattern);
    ASSERT_TRUE(lines.isValid()) << row.LinePattern;
    EXPECT_FALSE(run.FailLines.isEmpty()) << run.Text();
    // Each FAIL line must match, but a pattern with several alternatives passes even if one of
    // them never occurs.
    for (const QString& line : run.FailLines)
        EXPECT_TRUE(lines.match(line).hasMatch()) << line.toStdString() << "\n" << run.Text();
}

// Test names may hold only letters, digits and underscores, and must be unique within the suite.
// Key "CH2.gainPercent" of the scope with value "-3" becomes "scope_CH2_gainPercent__3"; two rows
// that differ only in punctuation would clash.
std::string RowName(const testing::TestParamInfo<FaultGuideRow>& info)
{
    std::string name = std::string(info.param.Device) + "_" + info.param.Key + "_" + info.param.Value;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, FaultGuideRows, testing::ValuesIn(FaultGuide()), RowName);

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty list, which the callers catch with their own assertions.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// The keys of the guide without their channel ("CH2.gainPercent" -> "gainPercent").
QSet<QString> GuideKeys(bool scope)
{
    QSet<QString> keys;
    for (const FaultGuideRow& row : FaultGuide()) {
        if ((QLatin1String(row.Device) == QLatin1String("scope")) == scope)
            keys << QString::fromLatin1(row.Key).section(QLatin1Char('.'), -1);
    }
    return keys;
}

// Every fault key the scope's documentation lists has a row, so a new fault
// is not left out of the guide.
TEST(FaultGuide, EveryDocumentedScopeFaultHasARow)
{
    const QStringList lines
        = ReadLines(QDir(StationsFolder()).filePath(QStringLiteral("../src/sim/scope/README.md")));
    const qsizetype start = lines.indexOf(QStringLiteral("### Faults"));
    ASSERT_GE(start, 0);
    static const QRegularExpression quoted(QStringLiteral("`([A-Za-z0-9.]+)`"));
    static const QRegularExpression channel(QStringLiteral("^CH([1-4]|n)$"));
    const QSet<QString> guide = GuideKeys(true);
    int documented = 0;
    // The section ends at the next heading of any level, or at the end of the file.
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].startsWith(QLatin1Char('#')); ++i) {
        if (!lines[i].startsWith(QLatin1String("| `")))
            continue;
        // The line begins with a bar, so field 0 is the empty text before it and field 1 is the
        // first cell.
        const QString keyCell = lines[i].section(QLatin1Char('|'), 1, 1);
        for (const auto& match : quoted.globalMatch(keyCell)) {
            // A key written as "CHn.gainPercent" splits into the channel, which is skipped, and
            // "gainPercent", which is the form GuideKeys returns.
            for (const QString& part : match.captured(1).split(QLatin1Char('.'))) {
                if (channel.match(part).hasMatch())
                    continue;
                ++documented;
                EXPECT_TRUE(guide.contains(part)) << "no row for the scope fault " << part.toStdString();
            }
        }
    }
    // Guards against a changed table layout that would let the loop find few keys or none and
    // pass. Repeated keys count each time, hence at least and not equal.
    EXPECT_GE(documented, guide.size());
}

// Every instrument of the default station has rows, and each of them at least
// the faults every instrument knows.
TEST(FaultGuide, EveryInstrumentOfTheDefaultStationHasRows)
{
    QFile file(QDir(StationsFolder()).filePath(QStringLiteral("default/station.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray devices
        = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("devices")).toArray();
    // Malformed JSON or a missing "devices" key also ends up as an empty array, and the loop below
    // would then check nothing.
    ASSERT_FALSE(devices.isEmpty());
    for (const QJsonValue& device : devices) {
        const QString name = device.toObject().value(QStringLiteral("name")).toString();
        QSet<QString> keys;
        for (const FaultGuideRow& row : FaultGuide()) {
            if (QString::fromLatin1(row.Device) == name)
                keys << QString::fromLatin1(row.Key);
        }
        for (const char* key : { "missing", "noAnswer", "identification" })
            EXPECT_TRUE(keys.contains(QLatin1String(key))) << name.toStdString() << " has no row for " << key;
    }
}

// The section a trainer reads is the table the rows above walk.
TEST(FaultGuide, TheDocumentationShowsTheTable)
{
    const QString heading = QStringLiteral("### Training with faults");
    const QStringList all = ReadLines(QDir(StationsFolder()).filePath(QStringLiteral("../README.md")));
    ASSERT_FALSE(all.isEmpty());
    QStringList table;
    // A missing heading gives index -1, so i starts at 0 and the i > 0 condition keeps the loop
    // from collecting tables from the top of the file.
    for (qsizetype i = all.indexOf(heading) + 1;
         i > 0 && i < all.size() && !all[i].startsWith(QLatin1Char('#')); ++i) {
        if (all[i].startsWith(QLatin1Char('|')))
            table << all[i];
    }
    const QString expected = FaultGuideMarkdown().join(QLatin1Char('\n'));
    // Compared as one text, so the order of the rows and the table's header lines count as well.
    EXPECT_EQ(table.join(QLatin1Char('\n')).toStdString(), expected.toStdString())
        << "The table of README.md's section \"" << heading.toStdString() << "\" should read:\n"
        << expected.toStdString();
}

} // namespace

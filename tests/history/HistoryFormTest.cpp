#include "history/HistoryForm.h"
#include "core/Limits.h"
#include "report/PrintText.h"
#include "support/GuiApp.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <map>

namespace {

// A history kept in memory; `Failing` makes every call fail as a broken
// database would.
class FakeHistory : public HistoryReader {
public:
    // Everything the reader answers for one serial number. Readings are keyed by
    // HistoryQuantity::Text(), so a test must build its key from an equal quantity to find them.
    struct Scope {
        std::vector<HistoryRun> Runs;
        std::vector<HistoryQuantity> Quantities;
        std::map<QString, std::vector<HistoryReading>> Readings; // by quantity text
        std::vector<HistoryFlaggedLine> Flagged;
    };
    // Keyed by serial number and kept sorted by the map, which fixes the order the form lists them
    // in: A000001 is row 0 and B010000 row 1, whatever the order they were added in.
    std::map<QString, Scope> Scopes;
    // Doubles as switch and message: while it is empty the calls answer normally, otherwise they
    // return empty results and LastError() gives this text.
    QString Failing;
    mutable int Calls = 0;

    QStringList Serials() override
    {
        ++Calls;
        QStringList serials;
        if (Failing.isEmpty())
            for (const auto& [serial, scope] : Scopes)
                serials << serial;
        return serials;
    }
    std::vector<HistoryRun> Runs(const QString& serial) override
    {
        // The count() test comes before the lookup because operator[] on a map would add an
        // unknown serial, and Serials() would then list a scope nobody stored.
        return Failing.isEmpty() && Scopes.count(serial) ? Scopes[serial].Runs : std::vector<HistoryRun> {};
    }
    std::vector<HistoryQuantity> Quantities(const QString& serial) override
    {
        return Failing.isEmpty() && Scopes.count(serial) ? Scopes[serial].Quantities
                                                         : std::vector<HistoryQuantity> {};
    }
    std::vector<HistoryReading> Readings(const QString& serial, const HistoryQuantity& quantity) override
    {
        if (!Failing.isEmpty() || !Scopes.count(serial))
            return {};
        // A quantity without stored readings gets an empty vector here. In DriftingScope that
        // holds for all but the drifting CH2 gain.
        return Scopes[serial].Readings[quantity.Text()];
    }
    std::vector<HistoryFlaggedLine> FlaggedLines(const QString& serial) override
    {
        return Failing.isEmpty() && Scopes.count(serial) ? Scopes[serial].Flagged
                                                         : std::vector<HistoryFlaggedLine> {};
    }
    QString LastError() const override { return Failing; }
};

// Builds a quantity of test 2. Both the stored data and the tests' lookups go through it, so their
// Text() keys agree.
HistoryQuantity Gain(const QString& channel, const QString& setting)
{
    return { 2, QStringLiteral("DC Gain and Voltage Measurement"), channel, setting };
}

// A scope whose CH2 gain at 200 mV/div drifts up run by run until the last
// run fails; the other quantities stay put.
FakeHistory::Scope DriftingScope(int runs)
{
    FakeHistory::Scope scope;
    const HistoryQuantity drifting = Gain(QStringLiteral("CH2"), QStringLiteral("200 mV/div"));
    // The order matters: the tests address these by index, 0 for the CH1 gain, 1 for the drifting
    // CH2 gain and 2 for the bandwidth.
    scope.Quantities = { Gain(QStringLiteral("CH1"), QStringLiteral("200 mV/div")), drifting,
        { 3, QStringLiteral("Analog Bandwidth"), QStringLiteral("CH2"), QStringLiteral("1 GHz") } };
    for (int i = 0; i < runs; ++i) {
        HistoryRun run;
        run.Id = i + 1;
        run.Serial = QStringLiteral("B010000");
        run.Model = QStringLiteral("TDS 754D");
        run.Station = i % 2 ? QStringLiteral("linux-gpib, board 0") : QStringLiteral("simulated");
        // Nine months apart, starting 1 March 2021 at 10:30 UTC, so run 2 falls on 1 December
        // 2021. The runs are stored oldest first.
        run.Started = QDateTime(QDate(2021, 3, 1).addMonths(i * 9), QTime(10, 30), Qt::UTC);
        const bool last = i + 1 == runs;
        // Pairs of test number and status, where 1 shows as PASS, -1 as FAIL and 0 as N/A. Test 2
        // fails only in the last run, and test 3 is N/A only in the third, which a scope of two
        // runs does not have.
        run.TestStatus = { { 1, 1 }, { 2, last ? -1 : 1 }, { 3, i == 2 ? 0 : 1 } };
        scope.Runs.push_back(run);

        // The run's id and start time are copied into the reading, so each run has exactly one
        // point on the trend.
        HistoryReading reading;
        reading.RunId = run.Id;
        reading.When = run.Started;
        // 1.4 V ± 2 %: inside 70 % of it for the first runs, then marginal,
        // then over the limit.
        static const float drift[] = { 1401, 1404, 1409, 1415, 1421, 1431 };
        // The last run takes the failing value however many runs there are, and longer histories
        // repeat 1421 in between. Six runs use the table once through; two runs give 1401 and
        // 1431; seventy give four values from 1401 to 1415, then 1421 sixty-five times, then 1431.
        const float value = last ? drift[5] : drift[std::min(i, 4)];
        // Nominal and value are given in mV and scaled by 0.001, so the record holds volts: 1401
        // becomes a reading of 1.401 V.
        reading.Record = ResultRecord::Judged(QStringLiteral("CH2"), QStringLiteral("200 mV/div"), 1400, 2, 0,
            value, QStringLiteral("V"), 0.001);
        int16_t result = 0;
        // The verdict is worked out from the unscaled mV figures. Two percent of 1400 is 28, so
        // the limits are 1372 and 1428: 1421 is still within them and 1431 is over.
        reading.Record.Result = VerdictOfLine(CheckLimits(1400, 2, 0, value, result));
        scope.Readings[drifting.Text()].push_back(reading);
    }
    return scope;
}

// Returns the y values in point order. It takes the common base of line and scatter series, so one
// helper serves the trend, the limits, the band's edges and the markers.
std::vector<double> ValuesOf(QXYSeries* series)
{
    std::vector<double> values;
    for (const QPointF& p : series->points())
        values.push_back(p.y());
    return values;
}

// Gives each test a fresh pair of scopes, B010000 with six runs and A000001 with two, and the
// names of tests 1 to 3 that the run table uses as column headers.
class HistoryFormTest : public ::testing::Test {
protected:
    HistoryFormTest()
    {
        History.Scopes[QStringLiteral("B010000")] = DriftingScope(6);
        History.Scopes[QStringLiteral("A000001")] = DriftingScope(2);
        T.Ctx.State.TestName[1] = QStringLiteral("Offset at Zero");
        T.Ctx.State.TestName[2] = QStringLiteral("DC Gain and Voltage Measurement");
        T.Ctx.State.TestName[3] = QStringLiteral("Analog Bandwidth");
    }

    // The chart's series of one name (a limit broken in stretches has several).
    static std::vector<QAbstractSeries*> Named(QChart* chart, const QString& name)
    {
        std::vector<QAbstractSeries*> found;
        for (QAbstractSeries* s : chart->series())
            if (s->name() == name)
                found.push_back(s);
        return found;
    }

    // Must stay the first member: members are constructed in declaration order and destroyed in
    // reverse, and Qt widgets need the application object to exist before them.
    GuiApplicationFirst App;
    TestContext T;
    // The form keeps using this through the pointer it is given. Forms are locals of the test
    // bodies, so they are gone before the fixture's members are destroyed.
    FakeHistory History;
};

TEST_F(HistoryFormTest, ListsTheScopesAndChoosingOneFillsItsRuns)
{
    HistoryForm form(T.Ctx, &History);
    ASSERT_EQ(form.SerialList()->count(), 2);
    EXPECT_EQ(form.SerialList()->item(0)->text(), QStringLiteral("A000001"));
    EXPECT_EQ(form.RunTable()->rowCount(), 2) << "the first scope is chosen on opening";

    // Row 1 is B010000, as the serials come sorted. Row 0 was already chosen on opening, so this
    // is a real change of selection.
    form.SerialList()->setCurrentRow(1);
    const auto& runs = History.Scopes[QStringLiteral("B010000")].Runs;
    QTableWidget* table = form.RunTable();
    ASSERT_EQ(table->rowCount(), static_cast<int>(runs.size()));
    // Date, station, operator, model, then the tests by name.
    ASSERT_EQ(table->columnCount(), 4 + 3);
    for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* header = table->horizontalHeaderItem(4 + c);
        const QString name = T.Ctx.State.TestName[static_cast<size_t>(c + 1)];
        // The header may break a long test name over several lines, so line breaks are turned back
        // into spaces before comparing. The tooltip carries the unbroken name with its number.
        EXPECT_EQ(header->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), name);
        EXPECT_EQ(header->toolTip(), QString::number(c + 1) + QStringLiteral(": ") + name);
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        const HistoryRun& run = runs[static_cast<size_t>(r)];
        // Runs are stored in UTC but shown in local time, so the expected text is converted the
        // same way and the test holds in any time zone.
        EXPECT_EQ(table->item(r, 0)->text(),
            run.Started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        EXPECT_EQ(table->item(r, 1)->text(), run.Station);
        EXPECT_EQ(table->item(r, 3)->text(), run.Model);
        for (const auto& [number, status] : run.TestStatus) {
            const QString expected = status == 1 ? QStringLiteral("PASS")
                : status == -1                   ? QStringLiteral("FAIL")
                                                 : QStringLiteral("N/A");
            // Test numbers start at 1 and four columns come before the tests, so test 1 is in
            // column 3 + 1 = 4.
            EXPECT_EQ(table->item(r, 3 + number)->text(), expected) << "run " << r << " test " << number;
        }
    }
    const auto& quantities = History.Scopes[QStringLiteral("B010000")].Quantities;
    ASSERT_EQ(form.QuantityList()->topLevelItemCount(), static_cast<int>(quantities.size()));
    EXPECT_EQ(form.QuantityList()->topLevelItem(1)->text(1), QStringLiteral("CH2"));
    EXPECT_EQ(form.QuantityList()->topLevelItem(1)->text(2), QStringLiteral("200 mV/div"));
    EXPECT_FALSE(form.PrintButton()->isEnabled()) << "nothing to print before a result line is chosen";

    // Another scope's runs never show the last scope's trend.
    form.ChooseQuantity(1);
    // Proves that a trend was drawn first; without it the check for an empty chart after the
    // switch would pass even if nothing had ever been drawn.
    ASSERT_FALSE(Named(form.Chart(), QStringLiteral("Reading")).empty());
    form.SerialList()->setCurrentRow(0);
    EXPECT_EQ(form.RunTable()->rowCount(), 2);
    EXPECT_TRUE(Named(form.Chart(), QStringLiteral("Reading")).empty());
    EXPECT_FALSE(form.PrintButton()->isEnabled());
}

// Runs seconds apart, on stations named by their folder or their setting,
// each with its operator.
TEST_F(HistoryFormTest, TheRunsShowSecondsTheStationsNameAndTheOperator)
{
    FakeHistory::Scope scope;
    // One stored run and the station text expected in its cell. A station given as a path to its
    // station.json is shown by the folder holding it, here bench7; a plain name is shown as it is.
    // The full text stays in the tooltip.
    struct Row {
        QTime At;
        const char* Station;
        const char* Operator;
        const char* Shown;
    };
    const Row rows[] = {
        { QTime(14, 2, 5), "simulated station /home/lab/Veriscope/stations/bench7/station.json",
            "Ada Lovelace", "bench7" },
        { QTime(14, 2, 41), "Bench 3", "", "Bench 3" },
    };
    for (const Row& row : rows) {
        HistoryRun run;
        run.Id = static_cast<qint64>(scope.Runs.size() + 1);
        run.Serial = QStringLiteral("C030000");
        run.Started = QDateTime(QDate(2026, 12, 17), row.At, Qt::UTC);
        run.Station = QLatin1String(row.Station);
        run.Operator = QLatin1String(row.Operator);
        run.TestStatus = { { 1, 1 } };
        scope.Runs.push_back(run);
    }
    // Stored before the form is built, so the form finds the serial when it lists the scopes.
    History.Scopes[QStringLiteral("C030000")] = scope;
    HistoryForm form(T.Ctx, &History);
    form.ChooseSerial(QStringLiteral("C030000"));
    QTableWidget* table = form.RunTable();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Operator"));
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        const HistoryRun& run = scope.Runs[static_cast<size_t>(r)];
        EXPECT_EQ(table->item(r, 0)->text(),
            run.Started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        EXPECT_EQ(table->item(r, 1)->text(), QLatin1String(rows[r].Shown));
        EXPECT_EQ(table->item(r, 1)->toolTip(), run.Station);
        EXPECT_EQ(table->item(r, 2)->text(), run.Operator);
    }
    // 36 s apart: the two runs' times differ.
    EXPECT_NE(table->item(0, 0)->text(), table->item(1, 0)->text());
}

// The drifting scope's last run failed its CH2 gain; a CH1 gain line of that
// run was marginal before it, and Analog Bandwidth failed after it.
TEST_F(HistoryFormTest, OnlyFlaggedLinesAreListedAndAFailedRunChoosesItsFirstFailingLine)
{
    FakeHistory::Scope& scope = History.Scopes[QStringLiteral("B010000")];
    const qint64 last = scope.Runs.back().Id;
    // Index 4 is the fifth run, the one with the reading of 1421, and it sits in row 4 of the run
    // table.
    const qint64 marginal = scope.Runs[4].Id;
    using V = ResultRecord::Verdict;
    // The last run gets a marginal line ahead of its two failing ones. Choosing simply the first
    // flagged line would pick row 0, so the list tells that apart from choosing the first failure.
    scope.Flagged = {
        { marginal, scope.Quantities[1], V::Marginal, false },
        { last, scope.Quantities[0], V::Marginal, false },
        { last, scope.Quantities[1], V::Fail, false },
        { last, scope.Quantities[2], V::Fail, false },
    };
    HistoryForm form(T.Ctx, &History);
    form.ChooseSerial(QStringLiteral("B010000"));
    QTreeWidget* list = form.QuantityList();
    // Gives the indices of the visible rows. Filtering hides items and does not remove them, so an
    // index means the same quantity with the filter on or off.
    const auto shown = [list] {
        std::vector<int> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (!list->topLevelItem(i)->isHidden())
                rows.push_back(i);
        return rows;
    };
    EXPECT_EQ(shown(), (std::vector<int> { 0, 1, 2 })) << "unfiltered, every line";

    // The first run passed everything: choosing it chooses no line.
    form.RunTable()->setCurrentCell(0, 0);
    EXPECT_EQ(list->currentItem(), nullptr);

    form.FlaggedOnlyBox()->setChecked(true);
    EXPECT_TRUE(shown().empty()) << "the first run has nothing flagged";
    // Only the drifting gain is flagged for this run, so changing the run must also refresh the
    // filter while the box stays checked.
    form.RunTable()->setCurrentCell(4, 0);
    EXPECT_EQ(shown(), (std::vector<int> { 1 })) << "the marginal run";
    EXPECT_EQ(list->currentItem(), nullptr) << "a marginal run has no failing line to choose";

    // The failed run: its first failing line, not the marginal one before it.
    form.RunTable()->setCurrentCell(5, 0);
    EXPECT_EQ(shown(), (std::vector<int> { 0, 1, 2 }));
    ASSERT_NE(list->currentItem(), nullptr);
    // Row 1 is the CH2 gain, the first failure in list order; row 0 is flagged too but only
    // marginal, and row 2 fails later.
    EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 1);
    EXPECT_FALSE(Named(form.Chart(), QStringLiteral("Failed")).empty()) << "its trend is drawn";

    form.FlaggedOnlyBox()->setChecked(false);
    EXPECT_EQ(shown(), (std::vector<int> { 0, 1, 2 }));
}

TEST_F(HistoryFormTest, ChoosingAQuantityDrawsItsReadingsLimitsAndBand)
{
    HistoryForm form(T.Ctx, &History);
    form.ChooseSerial(QStringLiteral("B010000"));
    // Selects through the list widget itself, as a click would, where other tests call
    // ChooseQuantity().
    form.QuantityList()->setCurrentItem(form.QuantityList()->topLevelItem(1));

    const auto& readings = History.Scopes[QStringLiteral("B010000")]
                               .Readings[Gain(QStringLiteral("CH2"), QStringLiteral("200 mV/div")).Text()];
    QChart* chart = form.Chart();
    const auto line = Named(chart, QStringLiteral("Reading"));
    ASSERT_EQ(line.size(), 1u);
    const std::vector<double> drawn = ValuesOf(static_cast<QXYSeries*>(line[0]));
    ASSERT_EQ(drawn.size(), readings.size());
    for (size_t i = 0; i < readings.size(); ++i) {
        EXPECT_NEAR(drawn[i], readings[i].Record.Reading, 1e-9) << "run " << i << ", in V";
        // The horizontal axis is a date axis, which places points by milliseconds since the epoch,
        // so x must be exactly the run's start time.
        EXPECT_EQ(static_cast<QXYSeries*>(line[0])->points()[static_cast<int>(i)].x(),
            static_cast<qreal>(readings[i].When.toMSecsSinceEpoch()));
    }

    // One record is enough for the expected levels, since every reading was judged against the
    // same nominal and tolerance.
    const ResultRecord& rec = readings.front().Record;
    const struct {
        const char* Name;
        double Expected;
    } levels[] = { { "Lower limit", rec.LowerLimit }, { "Upper limit", rec.UpperLimit } };
    for (const auto& level : levels) {
        const auto series = Named(chart, QString::fromLatin1(level.Name));
        ASSERT_EQ(series.size(), 1u) << level.Name;
        for (double v : ValuesOf(static_cast<QXYSeries*>(series[0])))
            EXPECT_NEAR(v, level.Expected, 1e-9) << level.Name;
    }
    const auto band = Named(chart, QStringLiteral("70 % band"));
    ASSERT_EQ(band.size(), 1u);
    auto* area = static_cast<QAreaSeries*>(band[0]);
    // With a nominal of 1.4 V and limits 0.028 V away, the band's upper edge is 1.4 + 0.7 * 0.028
    // = 1.4196 V and the lower edge 1.3804 V. Each side is reckoned from its own limit.
    for (double v : ValuesOf(area->upperSeries()))
        EXPECT_NEAR(v, rec.Nominal + 0.7 * (rec.UpperLimit - rec.Nominal), 1e-9);
    for (double v : ValuesOf(area->lowerSeries()))
        EXPECT_NEAR(v, rec.Nominal - 0.7 * (rec.Nominal - rec.LowerLimit), 1e-9);

    // The failing last run is marked apart from the passes.
    const auto failed = Named(chart, QStringLiteral("Failed"));
    ASSERT_EQ(failed.size(), 1u);
    const std::vector<double> failedValues = ValuesOf(static_cast<QXYSeries*>(failed[0]));
    ASSERT_EQ(failedValues.size(), 1u);
    EXPECT_NEAR(failedValues[0], readings.back().Record.Reading, 1e-9);
    const auto passed = Named(chart, QStringLiteral("Passed"));
    ASSERT_EQ(passed.size(), 1u);
    // The failing reading must not appear under both markers, or the passed one could be drawn
    // over it.
    for (double v : ValuesOf(static_cast<QXYSeries*>(passed[0])))
        EXPECT_NE(v, failedValues[0]);
    EXPECT_NE(
        static_cast<QScatterSeries*>(failed[0])->color(), static_cast<QScatterSeries*>(passed[0])->color());

    const auto vertical = chart->axes(Qt::Vertical);
    ASSERT_EQ(vertical.size(), 1u);
    EXPECT_EQ(vertical[0]->titleText(), QStringLiteral("Reading (V)"));
    ASSERT_EQ(chart->axes(Qt::Horizontal).size(), 1u);
    EXPECT_NE(qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal)[0]), nullptr);
    EXPECT_TRUE(chart->title().contains(QStringLiteral("CH2 / 200 mV/div")));
    EXPECT_TRUE(form.PrintButton()->isEnabled());
}

// What the window says when there is nothing to show.
struct EmptyCase {
    const char* Name;
    // True hands the form a null reader, which it must accept and explain, not dereference.
    bool NoReader;
    bool NoScopes;
    const char* Error; // the reader's error, "" for none
    const char* Note; // a fragment of what the window shows
    // Whether the note is coloured as an error. An empty history is a normal state and stays
    // uncoloured.
    bool ShownAsError;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter in
// failure messages, in place of the raw bytes of the struct.
void PrintTo(const EmptyCase& c, std::ostream* os)
{
    *os << c.Name;
}

class HistoryFormEmpty : public HistoryFormTest, public ::testing::WithParamInterface<EmptyCase> { };

TEST_P(HistoryFormEmpty, SaysSoClearly)
{
    const EmptyCase& c = GetParam();
    if (c.NoScopes)
        History.Scopes.clear();
    // Set before the form is built, so the very first listing of the scopes already fails. In the
    // error case the scopes are still stored, yet none may show.
    History.Failing = QString::fromUtf8(c.Error);
    HistoryForm form(T.Ctx, c.NoReader ? nullptr : &History);
    // Asking for a scope anyway (a stale choice) must not hide why nothing shows.
    form.ChooseSerial(QStringLiteral("B010000"));
    form.ChooseQuantity(1);
    EXPECT_EQ(form.SerialList()->count(), 0);
    EXPECT_EQ(form.RunTable()->rowCount(), 0);
    EXPECT_TRUE(form.NoteLabel()->text().contains(QString::fromUtf8(c.Note)))
        << form.NoteLabel()->text().toStdString();
    EXPECT_EQ(form.NoteLabel()->styleSheet().contains(QStringLiteral("color")), c.ShownAsError);
    EXPECT_FALSE(form.PdfButton()->isEnabled());
}

// The last argument names each instance after its case, so the names must be unique and fit for a
// test name: letters and digits, no spaces.
INSTANTIATE_TEST_SUITE_P(HistoryForm, HistoryFormEmpty,
    ::testing::Values(
        // The program has no history store yet.
        EmptyCase { "NoDatabase", true, false, "", "no calibration history database", true },
        EmptyCase { "NothingRecorded", false, true, "", "No runs recorded yet.", false },
        // A reader that fails must not look like an empty history.
        EmptyCase { "ReaderError", false, false, "database is locked", "database is locked", true }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HistoryFormTest, AReaderErrorOnTheReadingsIsShown)
{
    HistoryForm form(T.Ctx, &History);
    form.ChooseSerial(QStringLiteral("B010000"));
    // Breaks the reader only after the scope's runs and quantities have loaded, so the failure
    // first shows when the readings are fetched.
    History.Failing = QStringLiteral("server closed the connection");
    form.ChooseQuantity(1);
    EXPECT_TRUE(form.NoteLabel()->text().contains(History.Failing)) << form.NoteLabel()->text().toStdString();
    EXPECT_TRUE(Named(form.Chart(), QStringLiteral("Reading")).empty());
}

// A print target that keeps what is printed.
class RecordingTarget : public PrintTarget {
public:
    void SetFont(const QString&, double) override { }
    void NewPage() override { ++Pages; }
    void Print(const QString& text, uint32_t) override { Texts << text; }
    // Notes the size without calling the drawing function, then moves CurrentY down by the height,
    // so what follows is laid out below the picture and page breaks still come out.
    void PrintPicture(
        double width, double height, const std::function<void(QPainter&, const QRectF&)>&) override
    {
        Pictures.push_back({ width, height });
        CurrentY += height;
    }
    QStringList Texts;
    std::vector<std::pair<double, double>> Pictures;
    // Starts at 1 because the first page is there without a NewPage() call.
    int Pages = 1;
};

TEST_F(HistoryFormTest, PrintSendsTitleChartAndReadingsToThePrintJob)
{
    HistoryForm form(T.Ctx, &History);
    form.ChooseSerial(QStringLiteral("B010000"));
    form.ChooseQuantity(1);
    QString document;
    RecordingTarget target;
    // Takes the place of the real print job: it runs the print body at once on the recording
    // target, so everything is recorded by the time click() returns.
    form.PrintSeam = [&](const QString& name, const PrintBody& body) {
        document = name;
        body(target);
        return 1;
    };
    form.PrintButton()->click();

    EXPECT_EQ(document, QStringLiteral("Calibration History"));
    ASSERT_FALSE(target.Texts.isEmpty());
    EXPECT_EQ(target.Texts.first(),
        QStringLiteral("B010000 \u2014 DC Gain and Voltage Measurement / CH2 / 200 mV/div"));
    ASSERT_EQ(target.Pictures.size(), 1u);
    EXPECT_GT(target.Pictures[0].first, 0);
    for (const HistoryReading& r :
        History.Scopes[QStringLiteral("B010000")]
            .Readings[Gain(QStringLiteral("CH2"), QStringLiteral("200 mV/div")).Text()])
        EXPECT_TRUE(target.Texts.contains(QString::number(r.Record.Reading, 'g', 6))) << r.Record.Reading;
    // Only the last of the six readings is over the limit, so the verdict column holds FAIL once.
    EXPECT_EQ(target.Texts.count(QStringLiteral("FAIL")), 1);
}

TEST_F(HistoryFormTest, ALongHistoryPrintsOnMorePagesWithTheTableHeaderOnEach)
{
    History.Scopes[QStringLiteral("B010000")] = DriftingScope(70);
    HistoryForm form(T.Ctx, &History);
    form.ChooseSerial(QStringLiteral("B010000"));
    form.ChooseQuantity(1);
    RecordingTarget target;
    form.PrintTrend(target);
    EXPECT_GT(target.Pages, 1);
    // The column heading "Verdict" is printed once with each table header, so its count must equal
    // the number of pages.
    EXPECT_EQ(target.Texts.count(QStringLiteral("Verdict")), target.Pages);
    // Every reading prints exactly one verdict, so the three counts add up to the 70 runs; a row
    // lost or repeated at a page break would change the sum.
    EXPECT_EQ(target.Texts.count(QStringLiteral("PASS")) + target.Texts.count(QStringLiteral("MARGINAL"))
            + target.Texts.count(QStringLiteral("FAIL")),
        70);
}

// A dialog that keeps the request it was shown.
class KeepingOperator : public ScriptedOperator {
public:
    bool ShowDialog(DialogRequest& request) override
    {
        // Copied before the base class answers, so it holds the request as the form made it, with
        // the file name the form proposed.
        Shown = request;
        return ScriptedOperator::ShowDialog(request);
    }
    DialogRequest Shown;
};

// Runs a program for at most 30 s and returns its standard output. A program that cannot be
// started gives an empty string, so the checks on its text fail: the export test needs pdfinfo and
// pdftotext installed.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(HistoryFormTest, ExportWritesAOnePagePdfWithTheTitle)
{
    QTemporaryDir dir;
    KeepingOperator op;
    T.Ctx.Op = &op;
    const QString file = dir.filePath(QStringLiteral("trend.pdf"));
    // Scripts the answer to the save dialog ahead of the click, as the dialog is answered while
    // the click is being handled.
    op.AnswerDialog(file);
    HistoryForm form(T.Ctx, &History);
    form.ChooseSerial(QStringLiteral("B010000"));
    form.ChooseQuantity(1);
    form.PdfButton()->click();

    EXPECT_EQ(op.Shown.DialogKind, DialogRequest::Kind::Save);
    EXPECT_FALSE(op.Shown.FileName.contains(QLatin1Char('/'))) << op.Shown.FileName.toStdString();
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    const QString info = RunTool(QStringLiteral("pdfinfo"), { file });
    // The line break right after the 1 is part of the pattern; without it a count such as 10 or 12
    // pages would match too.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    const QString text = RunTool(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
    EXPECT_TRUE(text.contains(QStringLiteral("B010000"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DC Gain and Voltage Measurement / CH2 / 200 mV/div")));
    EXPECT_TRUE(op.Messages().empty());
}

TEST_F(HistoryFormTest, AnUnwritablePdfIsReportedAndTheFileNameIsMadeSafe)
{
    // A serial number that looks like a path. The proposed file name is made from it, so slashes
    // and a leading dot must be gone by the time the dialog is shown.
    History.Scopes[QStringLiteral("../../etc/B0")] = DriftingScope(2);
    KeepingOperator op;
    T.Ctx.Op = &op;
    // The folder does not exist, so opening the file for writing fails and the form has to report
    // it, with exactly one message.
    op.AnswerDialog(QStringLiteral("/nonexistent-folder/trend.pdf"));
    HistoryForm form(T.Ctx, &History);
    form.ChooseSerial(QStringLiteral("../../etc/B0"));
    form.ChooseQuantity(1);
    form.ExportPdf();

    EXPECT_FALSE(op.Shown.FileName.contains(QLatin1Char('/'))) << op.Shown.FileName.toStdString();
    EXPECT_FALSE(op.Shown.FileName.startsWith(QLatin1Char('.')));
    const auto messages = op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Title, QStringLiteral("File Error"));
}

} // namespace

namespace {

// The window as the operator sees it, drawn: the failed reading's marker
// and the band are on screen, not only in the chart's data. With
// VERISCOPE_HISTORY_SHOT set (a file name), the screen is also saved with
// ImageMagick's import for a person to look at (run under Xvfb), and the
// printout as a PDF beside it.
TEST_F(HistoryFormTest, TheWindowDrawsTheTrend)
{
    HistoryForm form(T.Ctx, &History);
    form.resize(1120, 760);
    form.show();
    form.ChooseSerial(QStringLiteral("B010000"));
    form.ChooseQuantity(1);
    // Showing a window is asynchronous on some platforms, so the test waits for it and then
    // handles pending events before taking the picture.
    ASSERT_TRUE(PumpUntil([&] { return form.isVisible(); }));
    QCoreApplication::processEvents();

    const QImage shown = form.ChartView()->grab().toImage();
    int failedPixels = 0;
    int bandPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Counts nearly pure red, the failed marker's colour. White has high green and blue
            // and is left out, as are pale edge pixels blended with the background.
            if (c.red() > 200 && c.green() < 20 && c.blue() < 20)
                ++failedPixels;
            // The band's translucent green over the white plot area.
            if (c.green() > c.red() + 20 && c.green() > c.blue() + 20)
                ++bandPixels;
        }
    // The marker covers few pixels and the band a wide strip, hence the different thresholds. Both
    // are only lower bounds, so small changes in font or layout do not matter.
    EXPECT_GT(failedPixels, 20);
    EXPECT_GT(bandPixels, 1000);

    const QByteArray shot = qgetenv("VERISCOPE_HISTORY_SHOT");
    // Runs only when the variable is set, so an ordinary run starts no outside program here and
    // writes no files.
    if (!shot.isEmpty()) {
        // Moves the focus to the quantity list and lets it repaint before the screen is saved.
        // execute() then waits for the program to end, so the window stays up meanwhile.
        form.QuantityList()->setFocus();
        QCoreApplication::processEvents();
        QProcess::execute(QStringLiteral("import"),
            { QStringLiteral("-window"), QStringLiteral("root"), QString::fromLocal8Bit(shot) });
        // The printout beside it, to look at the same way.
        WritePdf(QString::fromLocal8Bit(shot) + QStringLiteral(".pdf"), form.TrendTitle(),
            [&form](PrintTarget& target) { form.PrintTrend(target); });
    }
}

} // namespace

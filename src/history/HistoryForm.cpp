/*
 * Lets an operator pick a scope and one of its result lines, and draws that line's readings across
 * the runs as a trend chart to print or save as PDF. A chosen serial or line sends a request to
 * the loader, and the answer returns as a signal whose handler fills the matching widget. Answers
 * that don't match Serial, or for readings the line at Chosen, are dropped. Table rows and tree
 * items share their index with RunRows and QuantityRows, so widget and vector are rebuilt
 * together. FillTrendChart draws both the window's chart and the printed one.
 */
#include "history/HistoryForm.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "history/HistoryLoader.h"
#include "history/HistoryLocation.h"
#include "report/PrintText.h"
#include "ui/CommonDialogMapping.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// These colours carry no alpha byte. QColor ignores the alpha of a QRgb and makes the colour
// opaque, so a translucent fill has to call setAlpha itself, as the band does.
constexpr QRgb LimitColour = 0xc62828;
constexpr QRgb BandColour = 0x43a047;
constexpr QRgb PassColour = 0x1565c0;
constexpr QRgb MarginalColour = 0xef6c00;
constexpr QRgb FailColour = 0xd50000;
constexpr QRgb ReadingLineColour = 0x607d8b;

// The runs table: date, station, operator, model, then one column per test.
constexpr int FirstTestColumn = 4;

// A status other than 1 or -1 reads N/A, so a test that has an entry but no verdict still shows
// text in its cell. A test with no entry gets no cell at all.
QString StatusText(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("PASS");
    case -1:
        return QStringLiteral("FAIL");
    default:
        return QStringLiteral("N/A");
    }
}

// Puts the time on the x axis as milliseconds since the epoch, the unit QDateTimeAxis works in.
// The new series has no owner yet: the caller must add it to a chart or give it a parent.
QLineSeries* LineOf(const TrendLine& points)
{
    auto* series = new QLineSeries;
    for (const TrendPoint& p : points)
        series->append(static_cast<qreal>(p.Ms), p.Value);
    return series;
}

void AddMarkers(QChart& chart, const TrendLine& points, const QString& name, QRgb colour,
    QScatterSeries::MarkerShape shape, qreal size)
{
    // A series without points would still put an entry in the legend, so a verdict that did not
    // occur gets no series.
    if (points.empty())
        return;
    auto* series = new QScatterSeries;
    series->setName(name);
    for (const TrendPoint& p : points)
        series->append(static_cast<qreal>(p.Ms), p.Value);
    series->setMarkerShape(shape);
    series->setMarkerSize(size);
    series->setColor(QColor(colour));
    series->setBorderColor(QColor(colour).darker(140));
    chart.addSeries(series);
}

// A stretch after the first of the same kind draws without a legend entry
// of its own.
void HideLegendOf(QChart& chart, QAbstractSeries* series)
{
    // The legend makes its markers when a series joins the chart, so this must be called after
    // addSeries or it finds nothing to hide.
    for (QLegendMarker* marker : chart.legend()->markers(series))
        marker->setVisible(false);
}

void AddLimitLines(QChart& chart, const std::vector<TrendLine>& lines, const QString& name)
{
    // Each stretch is a series of its own, so the line breaks between stretches instead of joining
    // them. Three stretches give three dashed lines and one legend entry, that of the first.
    bool first = true;
    for (const TrendLine& line : lines) {
        QLineSeries* series = LineOf(line);
        series->setName(name);
        QPen pen { QColor(LimitColour) };
        pen.setWidthF(2.0);
        pen.setStyle(Qt::DashLine);
        series->setPen(pen);
        chart.addSeries(series);
        if (!first)
            HideLegendOf(chart, series);
        first = false;
    }
}

// Without an AM/PM part in the format, hh counts from 00 to 23. The runs table and the printed
// readings share this format.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A test's name in a column header, on lines of about a dozen characters so
// that eleven tests fit side by side.
QString HeaderText(const QString& name)
{
    // A word joins the current line while the line, a space and the word come to 12 characters or
    // fewer. "AC Volts Accuracy" gives "AC Volts" (2 + 1 + 5 = 8) and then "Accuracy", since 8 + 1
    // + 8 = 17 is too long. A single word longer than 12 stays whole on its own line.
    QStringList lines;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && lines.back().size() + 1 + word.size() <= 12)
            lines.back() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines.join(QLatin1Char('\n'));
}

// File names from the database's texts: a serial or setting could hold a
// path separator or worse, and the dialog chooses the folder.
QString SafeFileName(const QString& text)
{
    // Each character outside the listed ASCII set becomes a hyphen, so "A/12: 5 V" turns into
    // "A-12- 5 V". Spaces are trimmed before the leading dots are removed, so a dot behind a space
    // is found too. A text with nothing left becomes "History"; the caller adds the file ending.
    QString name = text;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9 ._-]")), QStringLiteral("-"));
    name = name.simplified();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("History") : name;
}

} // namespace

// Builds series and axes anew on each call, so nothing set on the old ones carries over. The order
// of the addSeries calls is the drawing order: band, limits, reading line, then markers on top.
void FillTrendChart(QChart& chart, const HistoryTrend& trend, const QString& title)
{
    // The chart deletes the series it removes, so a pointer to an old series must not be kept
    // across this call.
    chart.removeAllSeries();
    // A removed axis is the caller's again: it goes with the old series.
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
    chart.setTitle(title);

    // Each band stretch pairs the lower and upper line of the same index, so BandUpper must hold
    // at least as many lines as BandLower.
    for (size_t i = 0; i < trend.BandLower.size(); ++i) {
        QLineSeries* upper = LineOf(trend.BandUpper[i]);
        QLineSeries* lower = LineOf(trend.BandLower[i]);
        auto* band = new QAreaSeries(upper, lower);
        // QAreaSeries does not take ownership of its two edge lines. As its children they are
        // deleted with the band when the chart clears its series.
        upper->setParent(band);
        lower->setParent(band);
        band->setName(QStringLiteral("70 % band"));
        QColor fill(BandColour);
        fill.setAlpha(60);
        band->setBrush(fill);
        band->setPen(QPen(QColor(BandColour), 1.0, Qt::DotLine));
        chart.addSeries(band);
        if (i > 0)
            HideLegendOf(chart, band);
    }
    AddLimitLines(chart, trend.Lower, QStringLiteral("Lower limit"));
    AddLimitLines(chart, trend.Upper, QStringLiteral("Upper limit"));

    if (!trend.Readings.empty()) {
        QLineSeries* line = LineOf(trend.Readings);
        line->setName(QStringLiteral("Reading"));
        line->setPen(QPen(QColor(ReadingLineColour), 1.5));
        chart.addSeries(line);
    }
    // Marker sizes grow from passed to marginal to failed, and the failed ones are added last, so
    // they stay visible where points crowd together.
    AddMarkers(
        chart, trend.Passed, QStringLiteral("Passed"), PassColour, QScatterSeries::MarkerShapeCircle, 9);
    AddMarkers(chart, trend.Marginal, QStringLiteral("Marginal"), MarginalColour,
        QScatterSeries::MarkerShapeCircle, 11);
    AddMarkers(
        chart, trend.Failed, QStringLiteral("Failed"), FailColour, QScatterSeries::MarkerShapeRectangle, 13);

    auto* dates = new QDateTimeAxis;
    // One tick more than there are readings, kept between 3 and 7: one reading gives 3 ticks, four
    // give 5 and twenty give 7. The label format is worked out from the same count, so the two
    // must change together.
    const int ticks = std::clamp<int>(static_cast<int>(trend.Readings.size()) + 1, 3, 7);
    dates->setFormat(DateAxisFormat(trend.FirstMs, trend.LastMs, ticks));
    dates->setTickCount(ticks);
    dates->setTitleText(QStringLiteral("Run date"));
    dates->setRange(
        QDateTime::fromMSecsSinceEpoch(trend.FirstMs), QDateTime::fromMSecsSinceEpoch(trend.LastMs));
    chart.addAxis(dates, Qt::AlignBottom);

    auto* values = new QValueAxis;
    values->setTitleText(trend.Unit.isEmpty() ? QStringLiteral("Reading")
                                              : QStringLiteral("Reading (") + trend.Unit + QLatin1Char(')'));
    values->setRange(trend.Low, trend.High);
    values->setLabelFormat(QStringLiteral("%.4g"));
    // Widens the range to round tick values, so it has to follow setRange; a range set afterwards
    // would undo it.
    values->applyNiceNumbers();
    chart.addAxis(values, Qt::AlignLeft);

    // A series can be attached only to an axis that is already on the same chart, so this loop
    // comes after both addAxis calls. Without it the points would not be scaled to these axes.
    for (QAbstractSeries* series : chart.series()) {
        series->attachAxis(dates);
        series->attachAxis(values);
    }
    chart.legend()->setAlignment(Qt::AlignBottom);
}

// A null reader leaves Loader null, which Build and Reload take to mean that there is no database.
HistoryForm::HistoryForm(Context& ctx, HistoryReader* reader, QWidget* parent)
    : QDialog(parent)
    , Ctx(ctx)
    , Loader(reader ? std::make_unique<HistoryLoader>(reader) : nullptr)
{
    Build();
}

HistoryForm::HistoryForm(Context& ctx, std::unique_ptr<HistoryLoader> loader, QWidget* parent)
    : QDialog(parent)
    , Ctx(ctx)
    , Loader(std::move(loader))
{
    Build();
}

// Creates the widgets, connects them and ends with the first Reload. The widgets are made without
// a parent and get one when a splitter or layout takes them in.
void HistoryForm::Build()
{
    setObjectName(QStringLiteral("HistoryForm"));
    setWindowTitle(QStringLiteral("Calibration History"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    setMinimumSize(760, 520);
    resize(1120, 760);

    // The default way to print. The member is public, so a caller can put another function here
    // after construction and receive the document in place of RunPrintJob.
    PrintSeam = [this](const QString& documentName, const PrintBody& body) {
        return RunPrintJob(Ctx, documentName, body);
    };

    // Puts a caption above a widget. The content has the stretch factor, so extra height goes to
    // it and not to the label.
    const auto titled = [](const QString& caption, QWidget* content) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(caption));
        layout->addWidget(content, 1);
        return box;
    };

    Serials = new QListWidget;
    Serials->setObjectName(QStringLiteral("SerialList"));
    Serials->setMinimumWidth(110);

    Runs = new QTableWidget;
    Runs->setObjectName(QStringLiteral("RunTable"));
    Runs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Runs->setSelectionBehavior(QAbstractItemView::SelectRows);
    Runs->verticalHeader()->setVisible(false);
    Runs->setWordWrap(false);
    Runs->verticalHeader()->setDefaultSectionSize(Runs->fontMetrics().height() + 6);

    Quantities = new QTreeWidget;
    Quantities->setObjectName(QStringLiteral("QuantityList"));
    Quantities->setRootIsDecorated(false);
    Quantities->setHeaderLabels(
        { QStringLiteral("Test"), QStringLiteral("Channel"), QStringLiteral("Setting") });
    Quantities->setMinimumWidth(220);

    // The view takes ownership of the chart, and the same chart is refilled for each trend rather
    // than replaced.
    View = new QChartView(new QChart);
    View->setObjectName(QStringLiteral("TrendChart"));
    View->setRenderHint(QPainter::Antialiasing);
    View->setMinimumSize(360, 260);

    // Left the choices (scope, then result line), right what they show
    // (the scope's runs, then the chosen line's trend), the chart the largest.
    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(titled(QStringLiteral("Scopes"), Serials));
    FlaggedOnly = new QCheckBox(QStringLiteral("Only FAIL and marginal lines"));
    FlaggedOnly->setObjectName(QStringLiteral("FlaggedOnly"));
    FlaggedOnly->setToolTip(QStringLiteral("The lines that failed or were marginal in the chosen run, "
                                           "or in any run while none is chosen"));
    auto* lines = titled(QStringLiteral("Result lines"), Quantities);
    // The cast holds because titled always builds a QVBoxLayout. Index 1 is the place between the
    // caption at 0 and the tree.
    static_cast<QVBoxLayout*>(lines->layout())->insertWidget(1, FlaggedOnly);
    left->addWidget(lines);
    left->setSizes({ 180, 520 });

    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(titled(QStringLiteral("Runs"), Runs));
    right->addWidget(View);
    right->setSizes({ 220, 480 });

    auto* main = new QSplitter(Qt::Horizontal);
    main->addWidget(left);
    main->addWidget(right);
    // With stretch 0 on the left and 1 on the right, a wider window gives its extra width to the
    // runs and the chart.
    main->setStretchFactor(0, 0);
    main->setStretchFactor(1, 1);
    main->setSizes({ 340, 780 });

    Note = new QLabel;
    Note->setObjectName(QStringLiteral("NoteLabel"));
    Note->setWordWrap(true);
    PrintTrendButton = new QPushButton(QStringLiteral("&Print\u2026"));
    ExportPdfButton = new QPushButton(QStringLiteral("&Export as PDF\u2026"));
    // Reading every page of a long history takes a while: only when asked.
    CheckIntegrityButton = new QPushButton(QStringLiteral("Check &Database"));
    CheckIntegrityButton->setToolTip(
        QStringLiteral("Reads the whole history database and says whether it is sound"));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    // Enter closes the window rather than opening the print dialog.
    close->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Note, 1);
    buttons->addWidget(CheckIntegrityButton);
    buttons->addWidget(PrintTrendButton);
    buttons->addWidget(ExportPdfButton);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(main, 1);
    layout->addLayout(buttons);

    // An empty text means that no item is current, as when the list is cleared. The comparison
    // with Serial keeps ChooseSerial from being entered again when it moves the current item
    // itself.
    connect(Serials, &QListWidget::currentTextChanged, this, [this](const QString& serial) {
        if (!serial.isEmpty() && serial != Serial)
            ChooseSerial(serial);
    });
    // The item is null when the tree has no current item, as after it is cleared.
    connect(Quantities, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ChooseQuantity(Quantities->indexOfTopLevelItem(item));
    });
    // Row -1, sent when no cell is current, is turned away by ChooseRun.
    connect(Runs, &QTableWidget::currentCellChanged, this, [this](int row) { ChooseRun(row); });
    connect(FlaggedOnly, &QCheckBox::toggled, this, [this](bool only) { ShowFlaggedOnly(only); });
    connect(PrintTrendButton, &QPushButton::clicked, this, [this] { Print(); });
    connect(ExportPdfButton, &QPushButton::clicked, this, [this] { ExportPdf(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Without a loader there is nothing to connect, and Reload disables the check button, which
    // has no handler in that case.
    if (Loader) {
        connect(Loader.get(), &HistoryLoader::SerialsLoaded, this, &HistoryForm::SerialsArrived);
        connect(Loader.get(), &HistoryLoader::RunsLoaded, this, &HistoryForm::RunsArrived);
        connect(Loader.get(), &HistoryLoader::FlaggedLoaded, this,
            [this](const QString& serial, const std::vector<HistoryFlaggedLine>& flagged) {
                // The lines are stored without running the filter, which next runs when the result
                // lines arrive or a choice changes. With the box ticked, the flagged lines
                // therefore need to arrive before the result lines.
                if (serial == Serial)
                    Flagged = flagged;
            });
        connect(Loader.get(), &HistoryLoader::QuantitiesLoaded, this, &HistoryForm::QuantitiesArrived);
        connect(Loader.get(), &HistoryLoader::ReadingsLoaded, this, &HistoryForm::ReadingsArrived);
        connect(Loader.get(), &HistoryLoader::Notice, this,
            [this](const QString& text) { ShowNote(text, false); });
        connect(Loader.get(), &HistoryLoader::IntegrityChecked, this, [this](const QString& problem) {
            CheckIntegrityButton->setEnabled(true);
            // An empty problem text is the loader's answer for a sound database.
            if (problem.isEmpty())
                ShowNote(QStringLiteral("The history database is sound."), false);
            else
                ShowNote(QStringLiteral("The history database is damaged: ") + problem
                        + QStringLiteral(". Keep a copy of the file and start a new one."),
                    true);
        });
        connect(CheckIntegrityButton, &QPushButton::clicked, this, [this] {
            // Disabled until IntegrityChecked arrives, so a second check can't be asked for while
            // one is running.
            CheckIntegrityButton->setEnabled(false);
            ShowNote(QStringLiteral("Checking the history database\u2026"), false);
            Loader->CheckIntegrity();
        });
        connect(Loader.get(), &HistoryLoader::OpenFailed, this, [this](const QString& error) {
            Serials->setEnabled(false);
            ShowNote(QStringLiteral("Can't open the calibration history: ") + error, true);
        });
    }
    // Must stay last: a loader working on this thread can answer inside the call, and its signals
    // need the connections and widgets above to exist.
    Reload();
}

// Defined here, where HistoryLoader is a complete type. The header has only its forward
// declaration, and unique_ptr can't delete an incomplete type.
HistoryForm::~HistoryForm() = default;

QChart* HistoryForm::Chart() const
{
    return View->chart();
}

void HistoryForm::ShowNote(const QString& text, bool error)
{
    Note->setText(text);
    Note->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
}

void HistoryForm::Reload()
{
    // With Serial empty, late answers for the old scope no longer match and are dropped. It also
    // lets the same serial be chosen again, since the list's handler skips a serial equal to
    // Serial.
    Serial.clear();
    Serials->clear();
    LoadedRuns.clear();
    LoadingRuns = false;
    Flagged.clear();
    FillRuns({});
    QuantityRows.clear();
    FillQuantities();
    ShowTrend();
    CheckIntegrityButton->setEnabled(Loader != nullptr);
    if (!Loader) {
        Serials->setEnabled(false);
        ShowNote(QStringLiteral("There is no calibration history database yet."), true);
        return;
    }
    ShowNote(QStringLiteral("Reading the calibration history\u2026"), false);
    Loader->LoadSerials();
}

void HistoryForm::SerialsArrived(const QStringList& serials, const QString& error)
{
    // An empty list has two meanings, told apart by the error text: the read failed, or no runs
    // have been recorded.
    if (serials.isEmpty()) {
        if (!error.isEmpty())
            ShowNote(QStringLiteral("Can't read the calibration history: ") + error, true);
        else
            ShowNote(QStringLiteral("No runs recorded yet."), false);
        return;
    }
    // Cleared before the first row is chosen, because choosing it writes a progress note that must
    // not be wiped.
    ShowNote(QString(), false);
    Serials->addItems(serials);
    // Moving the current row fires currentTextChanged, and its handler calls ChooseSerial, so the
    // first scope starts to load from here.
    Serials->setCurrentRow(0);
}

void HistoryForm::ChooseSerial(const QString& serial)
{
    // Only a scope the reader listed: anything else would show an empty
    // history where the reason for it is written.
    const QList<QListWidgetItem*> found = Serials->findItems(serial, Qt::MatchExactly);
    if (!Loader || found.isEmpty())
        return;
    // Set before the current item moves: the list's handler then sees the serial it already has
    // and does not call back in.
    Serial = serial;
    if (Serials->currentItem() != found.first())
        Serials->setCurrentItem(found.first());
    // Chosen goes back to -1 before ShowTrend runs, since it is an index into QuantityRows, which
    // is emptied below.
    Chosen = -1;
    ChosenReadings.clear();
    LoadedRuns.clear();
    LoadingRuns = true;
    QuantityRows.clear();
    FillRuns({});
    Flagged.clear();
    FillQuantities();
    ShowTrend();
    // Written before the request, because a loader on this thread may answer inside LoadScope and
    // RunsArrived then has to find this note to clear it.
    ShowNote(QStringLiteral("Reading the runs of %1\u2026").arg(serial), false);
    Loader->LoadScope(serial);
}

void HistoryForm::QuantitiesArrived(
    const QString& serial, const std::vector<HistoryQuantity>& quantities, const QString& error)
{
    // An answer for a scope the operator has since left is dropped, or it would fill the list with
    // another scope's lines.
    if (serial != Serial)
        return;
    QuantityRows = quantities;
    if (QuantityRows.empty() && !error.isEmpty())
        ShowNote(
            QStringLiteral("Can't read the result lines of ") + serial + QStringLiteral(": ") + error, true);
    FillQuantities();
    ShowTrend();
}

void HistoryForm::RunsArrived(
    const QString& serial, const std::vector<HistoryRun>& page, bool last, const QString& error)
{
    if (serial != Serial)
        return;
    // Taken before the insert, as the vector is no longer empty once the first runs are in. A
    // history that fits one page is first and last at once and fills the table a single time.
    const bool first = LoadedRuns.empty();
    LoadedRuns.insert(LoadedRuns.end(), page.begin(), page.end());
    LoadingRuns = !last;
    if (!error.isEmpty()) {
        ShowNote(QStringLiteral("Can't read the runs of ") + serial + QStringLiteral(": ") + error, true);
    } else if (!last) {
        ShowNote(QStringLiteral("Reading the runs of %1\u2026 %2 so far").arg(serial).arg(LoadedRuns.size()),
            false);
    } else if (Note->text().startsWith(QStringLiteral("Reading the runs of"))) {
        // Clears the note only if it is still the progress text, so that an error shown in the
        // meantime, such as one about the result lines, stays readable.
        ShowNote(QString(), false);
    }
    // The table is built again with the first page, so something shows at
    // once, and with the last; the pages between only count.
    if (first || last)
        FillRuns(LoadedRuns);
}

QString HistoryForm::TestTitle(int number) const
{
    // The name in the current state comes first, then the one recorded with a result line, then
    // "Test" and the number. The number comes from the stored runs, so it is checked against the
    // size of TestName; index 0 is not used.
    if (number >= 1 && number < static_cast<int>(Ctx.State.TestName.size())
        && !Ctx.State.TestName[static_cast<size_t>(number)].isEmpty())
        return Ctx.State.TestName[static_cast<size_t>(number)];
    for (const HistoryQuantity& q : QuantityRows)
        if (q.TestNumber == number && !q.TestName.isEmpty())
            return q.TestName;
    return QStringLiteral("Test ") + QString::number(number);
}

void HistoryForm::FillRuns(const std::vector<HistoryRun>& runs)
{
    // Gathers each test number found in any of the runs, once. Runs with tests {1, 3} and {2, 3}
    // give 1, 2, 3 after sorting, shown in columns 4, 5 and 6.
    std::vector<int> tests;
    for (const HistoryRun& run : runs)
        for (const auto& [number, status] : run.TestStatus)
            if (std::find(tests.begin(), tests.end(), number) == tests.end())
                tests.push_back(number);
    std::sort(tests.begin(), tests.end());

    // Filling the table moves its current cell: that is no operator's choice.
    const QSignalBlocker quiet(Runs);
    // ChooseRun looks up a table row by its index here, so RunRows must hold the same runs in the
    // same order as the table. It can lag behind LoadedRuns while pages are still arriving.
    RunRows = runs;
    // Rebuilding the table drops the chosen run; 0 stands for none.
    ChosenRun = 0;
    // Removes items and headers but keeps the table's dimensions, so both counts are set afresh
    // afterwards.
    Runs->clear();
    Runs->setRowCount(static_cast<int>(runs.size()));
    Runs->setColumnCount(FirstTestColumn + static_cast<int>(tests.size()));
    Runs->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Date and time")));
    Runs->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("Station")));
    Runs->setHorizontalHeaderItem(2, new QTableWidgetItem(QStringLiteral("Operator")));
    Runs->setHorizontalHeaderItem(3, new QTableWidgetItem(QStringLiteral("Model")));
    for (size_t c = 0; c < tests.size(); ++c) {
        auto* header = new QTableWidgetItem(HeaderText(TestTitle(tests[c])));
        header->setToolTip(QString::number(tests[c]) + QStringLiteral(": ") + TestTitle(tests[c]));
        Runs->setHorizontalHeaderItem(FirstTestColumn + static_cast<int>(c), header);
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        const HistoryRun& run = runs[r];
        const int row = static_cast<int>(r);
        auto* date = new QTableWidgetItem(run.Started.toLocalTime().toString(TimeFormat));
        QString tip;
        if (!run.Comment.isEmpty())
            tip += run.Comment;
        if (!run.Firmware.isEmpty())
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("Firmware ")
                + run.Firmware;
        date->setToolTip(tip);
        Runs->setItem(row, 0, date);
        // The cell has the station's shown name and the tooltip the name as stored.
        auto* station = new QTableWidgetItem(StationShownName(run.Station));
        station->setToolTip(run.Station);
        Runs->setItem(row, 1, station);
        Runs->setItem(row, 2, new QTableWidgetItem(run.Operator));
        Runs->setItem(row, 3, new QTableWidgetItem(run.Model));
        for (size_t c = 0; c < tests.size(); ++c) {
            // A run without this test leaves the cell empty, which keeps it apart from N/A, where
            // the run has an entry for the test.
            const auto it = run.TestStatus.find(tests[c]);
            if (it == run.TestStatus.end())
                continue;
            auto* cell = new QTableWidgetItem(StatusText(it->second));
            cell->setTextAlignment(Qt::AlignCenter);
            cell->setToolTip(TestTitle(tests[c]) + QStringLiteral(": ")
                + (it->second == VerdictNone ? QStringLiteral("stopped before it ended")
                                             : StatusText(it->second)));
            if (it->second == VerdictFailed) {
                cell->setForeground(QColor(FailColour));
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
            }
            Runs->setItem(row, FirstTestColumn + static_cast<int>(c), cell);
        }
    }
    Runs->resizeColumnsToContents();
    // One long station name would push the test columns out of sight, so the column is capped; its
    // tooltip still has the stored name.
    if (Runs->columnWidth(1) > 220)
        Runs->setColumnWidth(1, 220);
    Runs->horizontalHeader()->setStretchLastSection(false);
    if (!runs.empty())
        Runs->scrollToBottom();
}

// Adds one item per entry of QuantityRows, in the same order, because the item's index is what
// ChooseQuantity receives.
void HistoryForm::FillQuantities()
{
    Quantities->clear();
    for (const HistoryQuantity& q : QuantityRows) {
        auto* item = new QTreeWidgetItem({ q.TestName, q.Channel, q.Setting });
        item->setToolTip(0, q.Text());
        Quantities->addTopLevelItem(item);
    }
    for (int c = 0; c < 3; ++c)
        Quantities->resizeColumnToContents(c);
    FilterQuantities();
}

void HistoryForm::FilterQuantities()
{
    const bool only = FlaggedOnly->isChecked();
    for (int i = 0; i < Quantities->topLevelItemCount(); ++i) {
        // A line shows if the box is clear, or if a flagged line matches its quantity and the
        // chosen run. With {run 7, A} and {run 9, B} flagged and run 7 chosen, A shows and B is
        // hidden; with no run chosen both show.
        bool shown = !only;
        for (const HistoryFlaggedLine& line : Flagged)
            shown = shown
                || ((ChosenRun == 0 || line.RunId == ChosenRun)
                    && line.Quantity == QuantityRows[static_cast<size_t>(i)]);
        // Hidden rather than removed, so the item's index still matches QuantityRows.
        Quantities->topLevelItem(i)->setHidden(!shown);
    }
}

int HistoryForm::QuantityIndex(const HistoryQuantity& quantity) const
{
    const auto it = std::find(QuantityRows.begin(), QuantityRows.end(), quantity);
    return it == QuantityRows.end() ? -1 : static_cast<int>(it - QuantityRows.begin());
}

void HistoryForm::ShowFlaggedOnly(bool only)
{
    // Serves both the box and a direct caller. Setting the box fires toggled, which comes back
    // here with the states already equal and so goes no further.
    if (FlaggedOnly->isChecked() != only)
        FlaggedOnly->setChecked(only);
    FilterQuantities();
}

void HistoryForm::ChooseRun(int row)
{
    // Checked against RunRows, since row may be -1 or come from a caller.
    if (row < 0 || row >= static_cast<int>(RunRows.size()))
        return;
    const HistoryRun& run = RunRows[static_cast<size_t>(row)];
    ChosenRun = run.Id;
    if (Runs->currentRow() != row) {
        // Without the blocker, moving the current cell would call ChooseRun a second time for the
        // same row.
        const QSignalBlocker quiet(Runs);
        Runs->setCurrentCell(row, 0);
    }
    FilterQuantities();
    // Takes the first failed line of this run that is also in the list; marginal lines are passed
    // over. If there is none, the chosen line and its chart stay as they are.
    for (const HistoryFlaggedLine& line : Flagged) {
        if (line.RunId != run.Id || !line.Failed())
            continue;
        const int index = QuantityIndex(line.Quantity);
        if (index >= 0) {
            ChooseQuantity(index);
            return;
        }
    }
}

void HistoryForm::ChooseQuantity(int index)
{
    if (index < 0 || index >= static_cast<int>(QuantityRows.size()) || !Loader)
        return;
    // Set before the readings are requested, because ReadingsArrived accepts them only if they
    // belong to the line at this index.
    Chosen = index;
    // Moving the current item calls this method again through the tree's handler. By then the item
    // is current, so the nested call does not go deeper.
    if (Quantities->currentItem() != Quantities->topLevelItem(index))
        Quantities->setCurrentItem(Quantities->topLevelItem(index));
    Loader->LoadReadings(Serial, QuantityRows[static_cast<size_t>(index)]);
}

void HistoryForm::ReadingsArrived(const QString& serial, const HistoryQuantity& quantity,
    const std::vector<HistoryReading>& readings, const QString& error)
{
    // Both scope and line must still be the chosen ones. If the operator picks A and then B before
    // A's readings arrive, those are dropped and the chart waits for B's.
    if (serial != Serial || Chosen < 0 || Chosen >= static_cast<int>(QuantityRows.size())
        || !(QuantityRows[static_cast<size_t>(Chosen)] == quantity))
        return;
    ChosenReadings = readings;
    if (ChosenReadings.empty() && !error.isEmpty())
        ShowNote(QStringLiteral("Can't read the readings: ") + error, true);
    else if (!LoadingRuns)
        ShowNote(QString(), false);
    ShowTrend();
}

QString HistoryForm::TrendTitle() const
{
    // With no line chosen the title is just the serial. Otherwise Chosen must be a valid index
    // into QuantityRows, which is not checked here.
    if (Chosen < 0)
        return Serial;
    return Serial + QStringLiteral(" \u2014 ") + QuantityRows[static_cast<size_t>(Chosen)].Text();
}

void HistoryForm::ShowTrend()
{
    const bool shown = Chosen >= 0 && !ChosenReadings.empty();
    // Kept as a member because PrintTrend draws and formats from it, so the printout matches the
    // chart on screen.
    Trend = BuildTrend(ChosenReadings);
    if (shown) {
        FillTrendChart(*Chart(), Trend, TrendTitle());
    } else {
        FillTrendChart(*Chart(), HistoryTrend {}, QString());
        Chart()->setTitle(Serial.isEmpty() || QuantityRows.empty()
                ? QString()
                : QStringLiteral("Choose a result line to see its readings across the runs."));
        // FillTrendChart makes axes even for an empty trend, so they are hidden here. The next
        // fill replaces them with new ones, so nothing has to show them again.
        for (QAbstractAxis* axis : Chart()->axes())
            axis->setVisible(false);
    }
    PrintTrendButton->setEnabled(shown);
    ExportPdfButton->setEnabled(shown);
}

namespace {

// All in millimetres, turned into twips where they are used. The chart runs from 20 to 190 mm
// across the page.
constexpr double PageLeftMm = 20.0;
constexpr double ChartWidthMm = 170.0;
constexpr double ChartHeightMm = 105.0;
constexpr double LineMm = 5.0;
constexpr double PageBottomMm = 280.0;

// The chart drawn off the window at a fixed size, so the printout looks
// the same whatever the window's size.
void PaintChart(QPainter& painter, const QRectF& box, const HistoryTrend& trend)
{
    // Nearly the same proportions as the printed box, 620 / 383 and 170 / 105 both being about
    // 1.62, so the picture isn't distorted. Changing one pair means changing the other.
    const QSizeF logical(620, 383);
    // Three pixels per logical unit make an image of 1860 by 1149, about 278 dots per inch over
    // 170 mm.
    constexpr qreal Sharpness = 3.0;
    QGraphicsScene scene;
    auto* chart = new QChart;
    // The scene takes ownership, so the chart is deleted with it at the end of the function.
    scene.addItem(chart);
    chart->setBackgroundRoundness(0);
    chart->resize(logical);
    FillTrendChart(*chart, trend, QString());
    // A layout is normally worked out later by the event loop. The chart is drawn straight away
    // here, so it has to be forced.
    if (chart->layout())
        chart->layout()->activate();

    QImage image((logical * Sharpness).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in the logical 620 by 383 units while it fills the larger image, so
    // text and lines keep their proportions.
    image.setDevicePixelRatio(Sharpness);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    {
        // Lives in its own block so that it has finished with the image before the image is drawn
        // on the page.
        QPainter picture(&image);
        picture.setRenderHint(QPainter::Antialiasing);
        picture.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&picture, QRectF(QPointF(0, 0), logical), QRectF(QPointF(0, 0), logical));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, image);
}

void PrintAt(PrintTarget& target, double xMm, const QString& text, uint32_t rgb = 0)
{
    // Each call sets the column from the page's edge, so a cell's place does not depend on the
    // text before it. CurrentY is left to the caller.
    target.CurrentX = xMm * TwipsPerMillimetre;
    target.Print(text, rgb);
}

} // namespace

// Used for both the printer and the PDF. It needs a chosen line with readings, which Print and
// ExportPdf check first, and it changes nothing in the form.
void HistoryForm::PrintTrend(PrintTarget& target) const
{
    target.SetFont(QStringLiteral("Arial"), 12);
    target.CurrentY = 15.0 * TwipsPerMillimetre;
    PrintAt(target, PageLeftMm, TrendTitle());
    target.CurrentY += 7.0 * TwipsPerMillimetre;
    target.SetFont(QStringLiteral("Arial"), 9);
    PrintAt(target, PageLeftMm,
        QStringLiteral("Calibration history, ") + QString::number(ChosenReadings.size())
            + (ChosenReadings.size() == 1 ? QStringLiteral(" run") : QStringLiteral(" runs")));

    target.CurrentY += 7.0 * TwipsPerMillimetre;
    target.CurrentX = PageLeftMm * TwipsPerMillimetre;
    // The drawing function below holds a reference to this local copy, so it must be run before
    // PrintTrend returns.
    const HistoryTrend trend = Trend;
    target.PrintPicture(ChartWidthMm * TwipsPerMillimetre, ChartHeightMm * TwipsPerMillimetre,
        [&trend](QPainter& painter, const QRectF& box) { PaintChart(painter, box, trend); });
    target.CurrentY += 6.0 * TwipsPerMillimetre;

    const QString unit
        = Trend.Unit.isEmpty() ? QString() : QStringLiteral(" (") + Trend.Unit + QLatin1Char(')');
    const auto header = [&] {
        // Set with each header, so the rows after a page break are printed in the same fixed-width
        // font.
        target.SetFont(QStringLiteral("Courier New"), 9);
        PrintAt(target, PageLeftMm, QStringLiteral("Run"));
        PrintAt(target, 62, QStringLiteral("Reading") + unit);
        PrintAt(target, 95, QStringLiteral("Lower limit"));
        PrintAt(target, 124, QStringLiteral("Upper limit"));
        PrintAt(target, 153, QStringLiteral("Verdict"));
        target.CurrentY += LineMm * TwipsPerMillimetre;
    };
    header();
    for (const HistoryReading& reading : ChosenReadings) {
        // Tested before a row is printed, so a row may still start at 280 mm and take its 5 mm
        // below that.
        if (target.CurrentY > PageBottomMm * TwipsPerMillimetre) {
            target.NewPage();
            target.CurrentY = 15.0 * TwipsPerMillimetre;
            header();
        }
        const ResultRecord& rec = reading.Record;
        // A bus error counts as a failure whatever the stored verdict says, so the row turns red
        // and its verdict text is replaced below.
        const bool failed = rec.Result == ResultRecord::Verdict::Fail || rec.BusError;
        const uint32_t colour = failed ? 0xc00000 : 0;
        PrintAt(target, PageLeftMm, reading.When.toLocalTime().toString(TimeFormat), colour);
        PrintAt(target, 62, TrendValueText(Trend, rec.Reading), colour);
        PrintAt(target, 95, TrendValueText(Trend, rec.LowerLimit), colour);
        PrintAt(target, 124, TrendValueText(Trend, rec.UpperLimit), colour);
        QString verdict = VerdictText(rec.Result);
        if (rec.BusError)
            verdict = QStringLiteral("FAIL (bus error)");
        PrintAt(target, 153, verdict, colour);
        target.CurrentY += LineMm * TwipsPerMillimetre;
    }
}

void HistoryForm::Print()
{
    // The button is disabled in this state, but the method is public and can be called without it.
    if (Chosen < 0 || ChosenReadings.empty())
        return;
    PrintSeam(QStringLiteral("Calibration History"), [this](PrintTarget& target) { PrintTrend(target); });
}

void HistoryForm::ExportPdf()
{
    // The operator object is needed as well, since both the file dialog and the error message are
    // given it.
    if (Chosen < 0 || ChosenReadings.empty() || !Ctx.Op)
        return;
    const QString file = AskSaveFile(Ctx.Op, QStringLiteral("Export as PDF"),
        SafeFileName(Serial + QLatin1Char(' ') + QuantityRows[static_cast<size_t>(Chosen)].Text())
            + QStringLiteral(".pdf"),
        QStringLiteral("PDF Files (*.pdf)|*.pdf"));
    // Without a file name the export ends here and nothing is written.
    if (file.isEmpty())
        return;
    QString why;
    // Writes the same pages as Print, through the same PrintTrend; on failure the reason comes
    // back in why and is shown to the operator.
    if (!WritePdf(
            file, TrendTitle(), [this](PrintTarget& target) { PrintTrend(target); }, &why))
        ShowFileError(*Ctx.Op, file, why);
}

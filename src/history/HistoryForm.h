#pragma once

#include "history/HistoryReader.h"
#include "history/HistoryTrend.h"
#include "report/PrintJob.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class HistoryLoader;
class PrintTarget;
struct Context;

// The calibration history: the scopes by serial number, the chosen scope's
// runs with PASS/FAIL per test, its result lines, and the chosen line's
// readings across runs as a trend chart with its limits and the 70 % band,
// so a channel drifting towards its limit shows before it fails. Reads only
// through a HistoryLoader; without one it says there is no database yet.
class HistoryForm : public QDialog {
    Q_OBJECT
public:
    // Reads through `reader` on this thread, each choice answered at once.
    HistoryForm(Context& ctx, HistoryReader* reader, QWidget* parent = nullptr);
    // Reads through the loader's own thread: the window stays live while a
    // long history loads, its runs shown as their pages arrive.
    HistoryForm(Context& ctx, std::unique_ptr<HistoryLoader> loader, QWidget* parent = nullptr);
    ~HistoryForm() override;

    // Runs of the chosen scope still to come.
    bool Loading() const { return LoadingRuns; }

    QListWidget* SerialList() const { return Serials; }
    QTableWidget* RunTable() const { return Runs; }
    QTreeWidget* QuantityList() const { return Quantities; }
    QChartView* ChartView() const { return View; }
    QChart* Chart() const;
    QLabel* NoteLabel() const { return Note; }
    QPushButton* PrintButton() const { return PrintTrendButton; }
    QPushButton* PdfButton() const { return ExportPdfButton; }
    QPushButton* CheckButton() const { return CheckIntegrityButton; }
    QCheckBox* FlaggedOnlyBox() const { return FlaggedOnly; }

    // Reads the scopes again; the first is chosen.
    void Reload();
    void ChooseSerial(const QString& serial);
    void ChooseQuantity(int index);
    // A row of the runs table: with "only FAIL and marginal lines" the
    // result lines are that run's; a failed run's first failing line is
    // chosen.
    void ChooseRun(int row);
    // The result lines shown: all, or only those FAIL or marginal in the
    // chosen run (in any run while none is chosen).
    void ShowFlaggedOnly(bool only);

    // The printout of the chosen quantity through the print job (the print
    // dialog), or a PDF file the operator names.
    void Print();
    void ExportPdf();
    // One copy of the printout: title, chart and the table of readings.
    void PrintTrend(PrintTarget& target) const;
    // The printout's title: serial and quantity.
    QString TrendTitle() const;

    // Where Print sends its document; RunPrintJob on the operator's printer.
    std::function<int(const QString& documentName, const PrintBody& body)> PrintSeam;

private:
    void Build();
    void ShowNote(const QString& text, bool error);
    void SerialsArrived(const QStringList& serials, const QString& error);
    void RunsArrived(
        const QString& serial, const std::vector<HistoryRun>& page, bool last, const QString& error);
    void QuantitiesArrived(
        const QString& serial, const std::vector<HistoryQuantity>& quantities, const QString& error);
    void ReadingsArrived(const QString& serial, const HistoryQuantity& quantity,
        const std::vector<HistoryReading>& readings, const QString& error);
    void FillRuns(const std::vector<HistoryRun>& runs);
    void FillQuantities();
    void FilterQuantities();
    int QuantityIndex(const HistoryQuantity& quantity) const;
    void ShowTrend();
    QString TestTitle(int number) const;

    Context& Ctx;
    std::unique_ptr<HistoryLoader> Loader;
    QString Serial;
    std::vector<HistoryRun> LoadedRuns;
    bool LoadingRuns = false;
    std::vector<HistoryQuantity> QuantityRows;
    std::vector<HistoryRun> RunRows;
    std::vector<HistoryFlaggedLine> Flagged;
    qint64 ChosenRun = 0; // 0: none
    int Chosen = -1;
    std::vector<HistoryReading> ChosenReadings;
    HistoryTrend Trend;

    QListWidget* Serials = nullptr;
    QTableWidget* Runs = nullptr;
    QTreeWidget* Quantities = nullptr;
    QChartView* View = nullptr;
    QLabel* Note = nullptr;
    QPushButton* PrintTrendButton = nullptr;
    QPushButton* ExportPdfButton = nullptr;
    QPushButton* CheckIntegrityButton = nullptr;
    QCheckBox* FlaggedOnly = nullptr;
};

// Draws the trend on a chart (cleared first): the readings' line, the
// readings by verdict as markers, the limit lines and the band, a date axis
// and a value axis with the unit in its title.
void FillTrendChart(QChart& chart, const HistoryTrend& trend, const QString& title);

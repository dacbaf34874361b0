#pragma once

#include "history/HistoryReader.h"
#include "history/HistoryTrend.h"
#include "report/PrintJob.h"

#include <QDialog>
#include <functional>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class PrintTarget;
struct Context;

// The calibration history: the scopes by serial number, the chosen scope's
// runs with PASS/FAIL per test, its result lines, and the chosen line's
// readings across runs as a trend chart with its limits and the 70 % band,
// so a channel drifting towards its limit shows before it fails. Reads only
// through HistoryReader; without one it says there is no database yet.
class HistoryForm : public QDialog {
    Q_OBJECT
public:
    HistoryForm(Context& ctx, HistoryReader* reader, QWidget* parent = nullptr);
    ~HistoryForm() override;

    QListWidget* SerialList() const { return Serials; }
    QTableWidget* RunTable() const { return Runs; }
    QTreeWidget* QuantityList() const { return Quantities; }
    QChartView* ChartView() const { return View; }
    QChart* Chart() const;
    QLabel* NoteLabel() const { return Note; }
    QPushButton* PrintButton() const { return PrintTrendButton; }
    QPushButton* PdfButton() const { return ExportPdfButton; }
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
    void ShowNote(const QString& text, bool error);
    void FillRuns(const std::vector<HistoryRun>& runs);
    void FillQuantities();
    void FilterQuantities();
    int QuantityIndex(const HistoryQuantity& quantity) const;
    void ShowTrend();
    QString TestTitle(int number) const;

    Context& Ctx;
    HistoryReader* Reader;
    QString Serial;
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
    QCheckBox* FlaggedOnly = nullptr;
};

// Draws the trend on a chart (cleared first): the readings' line, the
// readings by verdict as markers, the limit lines and the band, a date axis
// and a value axis with the unit in its title.
void FillTrendChart(QChart& chart, const HistoryTrend& trend, const QString& title);

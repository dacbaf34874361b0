#pragma once

#include "history/HistoryStore.h"
#include "history/StandardsRegister.h"

#include <QDate>
#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
struct Context;

// Utilities -> "Station Standards…": the register of the station's
// standards, one row each (model, address, serial number, due date,
// certificate), with a row for every instrument the start-up found that the
// register does not know yet. Rows are edited in place, added, removed or
// imported from a CSV file; Save writes the whole register in one go.
class StandardsForm : public QDialog {
    Q_OBJECT
public:
    enum Column { ModelColumn, AddressColumn, SerialColumn, DueColumn, CertificateColumn, StatusColumn };

    // `store`: where the register lives; without one the window says why
    // (`problem`) and saves nothing.
    StandardsForm(Context& ctx, HistoryStore* store, const QString& problem,
        const std::vector<HistoryInstrument>& found, const QDate& today, QWidget* parent = nullptr);

    QTableWidget* Table() const { return Rows; }
    QLabel* NoteLabel() const { return Note; }
    QPushButton* SaveButton() const { return SaveRows; }

    // The rows as a register: a found instrument's row left without a serial
    // number is passed over; any other row must be whole. False with *error
    // naming the row otherwise.
    bool Collect(std::vector<StationStandard>* standards, QString* error) const;
    // Writes the rows as the register; false (and the note says why) when
    // they are not whole or the database refused them.
    bool Save();
    // Loads a CSV file's rows over the table's (same model and address
    // replaced); false with the note saying why, the table unchanged.
    bool ImportCsv(const QString& fileName);
    // Asks for a CSV file, then imports it.
    void ChooseImport();
    void AddRow();
    void RemoveRow();

    // Whether a save has changed the register since the window opened.
    bool Saved() const { return AnySaved; }

private:
    void Fill(const std::vector<StationStandard>& standards);
    void AppendRow(const StationStandard& standard, bool found);
    void ShowNote(const QString& text, bool error);
    void UpdateStatus(int row);

    Context& Ctx;
    HistoryStore* Store;
    std::vector<HistoryInstrument> Found;
    QDate Today;
    bool AnySaved = false;
    bool Filling = false;

    QTableWidget* Rows = nullptr;
    QLabel* Note = nullptr;
    QPushButton* SaveRows = nullptr;
};

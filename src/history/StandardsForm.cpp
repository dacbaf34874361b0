/*
 * Lets the user edit the standards register in a table and keeps what is typed apart from what is
 * stored. Fill builds the table from register entries plus a row for each found instrument that
 * CheckStandards could not match, and UpdateStatus recolours a row after each edit. Nothing
 * reaches the store until Save, which first has Collect turn the cells back into validated
 * entries. An import goes through Fill too, so it replaces the table's contents but not the
 * register. The Filling flag ties these together by silencing the change signal while code, not
 * the user, writes cells.
 */
#include "history/StandardsForm.h"

#include "core/Context.h"
#include "core/Operator.h"
#include "history/HistoryStore.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

namespace {

// A row the start-up found and the register does not know yet.
constexpr int FoundRole = Qt::UserRole + 1;
// Upper bound on how much of an import file is read into memory, in bytes.
constexpr qint64 CsvLimit = 1024 * 1024;

// A missing item reads as an empty string, and the surrounding spaces go, so a cell of blanks
// counts as not filled in.
QString Cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

} // namespace

// The form keeps the context by reference and the store by pointer without owning either, so both
// must outlive it. The found instruments and the date are copied, which keeps statuses on one date
// while the window is open.
StandardsForm::StandardsForm(Context& ctx, HistoryStore* store, const QString& problem,
    const std::vector<HistoryInstrument>& found, const QDate& today, QWidget* parent)
    : QDialog(parent)
    , Ctx(ctx)
    , Store(store)
    , Found(found)
    , Today(today)
{
    setWindowTitle(QStringLiteral("Station Standards"));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("The standards of this station: each instrument's serial number, "
                                            "calibration due date (YYYY-MM-DD) and certificate. An address "
                                            "tells two of one model apart; leave it empty for any."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    Rows = new QTableWidget(0, 6, this);
    Rows->setObjectName(QStringLiteral("StandardsTable"));
    Rows->setHorizontalHeaderLabels(
        { QStringLiteral("Model"), QStringLiteral("Address"), QStringLiteral("Serial"), QStringLiteral("Due"),
            QStringLiteral("Certificate"), QStringLiteral("Status") });
    Rows->horizontalHeader()->setSectionResizeMode(CertificateColumn, QHeaderView::Stretch);
    Rows->verticalHeader()->setVisible(false);
    Rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(Rows, 1);
    Note = new QLabel(this);
    Note->setWordWrap(true);
    layout->addWidget(Note);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("&Add"), this);
    auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
    auto* import = new QPushButton(QStringLiteral("&Import CSV\u2026"), this);
    SaveRows = new QPushButton(QStringLiteral("&Save"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton* button : { add, remove, import })
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(SaveRows);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { AddRow(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveRow(); });
    connect(import, &QPushButton::clicked, this, [this] { ChooseImport(); });
    connect(SaveRows, &QPushButton::clicked, this, [this] { Save(); });
    // Closing accepts the dialog without saving; Saved() is what tells the caller whether the
    // register was written.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Edits to the status column are ignored because UpdateStatus writes that column itself, and
    // reacting to it would make it call itself again.
    connect(Rows, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!Filling && item->column() != StatusColumn)
            UpdateStatus(item->row());
    });

    std::vector<StationStandard> standards;
    // Without a readable register, Save and Import are disabled so that a table not loaded from
    // the register cannot overwrite it. Fill still runs below, so the found instruments are
    // listed.
    if (!Store) {
        ShowNote(QStringLiteral("The register cannot be opened: ") + problem, true);
        SaveRows->setEnabled(false);
        import->setEnabled(false);
    } else if (!Store->ReadStandards(&standards)) {
        ShowNote(QStringLiteral("The register cannot be read: ") + Store->LastError(), true);
        SaveRows->setEnabled(false);
        import->setEnabled(false);
    }
    Fill(standards);
}

void StandardsForm::ShowNote(const QString& text, bool error)
{
    Note->setText(text);
    Note->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
}

// Rebuilds the whole table, so whatever the rows held before is lost unless the caller passes it
// in. Statuses are worked out in a second pass, once each row has all its cells.
void StandardsForm::Fill(const std::vector<StationStandard>& standards)
{
    Filling = true;
    Rows->setRowCount(0);
    for (const StationStandard& standard : standards)
        AppendRow(standard, false);
    // What the start-up found and the register cannot name, ready to be filled in.
    const StandardsCheck check = CheckStandards(standards, Found, Today);
    for (const HistoryInstrument& instrument : Found) {
        if (instrument.Role == QLatin1String("Scope"))
            continue;
        bool known = false;
        // Role and address together identify the instrument, since two of one model would look the
        // same by model alone.
        for (const RunStandard& used : check.Used)
            known = known || (used.Role == instrument.Role && used.Address == instrument.Address);
        if (known)
            continue;
        StationStandard missing;
        missing.Model = instrument.RegisterModel();
        missing.Address = instrument.Address;
        AppendRow(missing, true);
    }
    Filling = false;
    for (int row = 0; row < Rows->rowCount(); ++row)
        UpdateStatus(row);
    Rows->resizeColumnsToContents();
}

// Gives the new row an item in each column, including the status cell. Collect and ImportCsv read
// the found mark from that cell without a null check, so a row must not be inserted any other way.
// Callers set Filling first, because placing items raises the change signal.
void StandardsForm::AppendRow(const StationStandard& standard, bool found)
{
    const int row = Rows->rowCount();
    Rows->insertRow(row);
    // Address 0 means any address and is shown as an empty cell; an invalid due date is shown
    // empty too. The order of the texts must follow the Column enum.
    const QString texts[]
        = { standard.Model, standard.Address > 0 ? QString::number(standard.Address) : QString(),
              standard.Serial, standard.Due.isValid() ? standard.Due.toString(Qt::ISODate) : QString(),
              standard.Certificate, QString() };
    for (int column = 0; column <= StatusColumn; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        if (column == StatusColumn)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setData(FoundRole, found);
        Rows->setItem(row, column, item);
    }
}

void StandardsForm::UpdateStatus(int row)
{
    QTableWidgetItem* status = Rows->item(row, StatusColumn);
    if (!status)
        return;
    const bool found = status->data(FoundRole).toBool();
    const QDate due = QDate::fromString(Cell(Rows, row, DueColumn), Qt::ISODate);
    QString text;
    QColor colour = palette().color(QPalette::Text);
    // The order matters: a found row without a serial number usually lacks a due date as well, and
    // the first test gives it the more useful message. Once a serial is typed, the row is judged
    // by its date like any other.
    if (found && Cell(Rows, row, SerialColumn).isEmpty()) {
        text = QStringLiteral("found, not in the register");
        colour = QColor(0x80, 0x60, 0x00);
    } else if (!due.isValid()) {
        text = QStringLiteral("due date missing");
        // A standard due today is still in date; it turns overdue the day after.
        colour = QColor(0xb0, 0x00, 0x00);
    } else if (due < Today) {
        text = QStringLiteral("OVERDUE");
        colour = QColor(0xb0, 0x00, 0x00);
    } else {
        text = QStringLiteral("in date");
    }
    // The old value is restored instead of being set to false, so a call made while a fill is
    // under way would not switch the signal handling back on early.
    const bool filling = Filling;
    Filling = true;
    status->setText(text);
    status->setForeground(colour);
    Filling = filling;
}

// Reads the rows in order and stops at the first one that is not whole. The result is built in a
// local vector and handed over at the end, so a failure leaves *standards as it was.
bool StandardsForm::Collect(std::vector<StationStandard>* standards, QString* error) const
{
    std::vector<StationStandard> collected;
    // Maps model and address to the row number where they first appeared, so the message about a
    // duplicate can point to it.
    std::map<std::pair<QString, int>, int> seen;
    for (int row = 0; row < Rows->rowCount(); ++row) {
        const bool found = Rows->item(row, StatusColumn)->data(FoundRole).toBool();
        StationStandard standard;
        standard.Model = Cell(Rows, row, ModelColumn);
        standard.Serial = Cell(Rows, row, SerialColumn);
        standard.Certificate = Cell(Rows, row, CertificateColumn);
        const QString due = Cell(Rows, row, DueColumn);
        const QString address = Cell(Rows, row, AddressColumn);
        // The model is no sign of user input on a found row, because Fill put it there. On an
        // ordinary row a model alone is enough to require the rest.
        if (standard.Serial.isEmpty() && due.isEmpty() && standard.Certificate.isEmpty()
            && (found || standard.Model.isEmpty()))
            continue; // a row nobody filled in
        // The row number is counted from 1, as the user sees it. The model and the reason go in
        // through one arg call, so a percent sign typed by the user is not taken for a
        // placeholder.
        const auto fail = [&](const QString& why) {
            if (error)
                *error
                    = QStringLiteral("Row %1 (%2): %3")
                          .arg(row + 1)
                          .arg(standard.Model.isEmpty() ? QStringLiteral("no model") : standard.Model, why);
            return false;
        };
        if (standard.Model.isEmpty())
            return fail(QStringLiteral("the model is empty"));
        if (standard.Serial.isEmpty())
            return fail(QStringLiteral("the serial number is empty"));
        // The length test is needed because the ISO parser can accept text following the date,
        // such as a time; only the ten characters of YYYY-MM-DD pass.
        standard.Due = QDate::fromString(due, Qt::ISODate);
        if (!standard.Due.isValid() || due.size() != 10)
            return fail(QStringLiteral("the due date \"%1\" is not a date like 2027-03-31").arg(due));
        // An empty cell leaves the entry's default address, the one that stands for any.
        if (!address.isEmpty()) {
            bool ok = false;
            standard.Address = address.toInt(&ok);
            if (!ok || standard.Address < 1 || standard.Address > 30)
                return fail(
                    QStringLiteral("the address \"%1\" is not a GPIB address from 1 to 30").arg(address));
        }
        // Lower case makes "ABC1" and "abc1" the same model, matching how FindStandard compares.
        // The same model may appear again under another address.
        const auto key = std::make_pair(standard.Model.toLower(), standard.Address);
        if (const auto it = seen.find(key); it != seen.end())
            return fail(QStringLiteral("the same model and address as row %1").arg(it->second));
        seen[key] = row + 1;
        collected.push_back(standard);
    }
    *standards = std::move(collected);
    return true;
}

bool StandardsForm::Save()
{
    if (!Store)
        return false;
    std::vector<StationStandard> standards;
    QString error;
    // Validation comes before the store is touched, so one bad row stops the whole save.
    if (!Collect(&standards, &error)) {
        ShowNote(QStringLiteral("Not saved. ") + error, true);
        return false;
    }
    if (!Store->SaveStandards(standards, true)) {
        ShowNote(QStringLiteral("Not saved: ") + Store->LastError(), true);
        return false;
    }
    AnySaved = true;
    ShowNote(QStringLiteral("Saved: %1 standards in %2.")
                 .arg(static_cast<qlonglong>(standards.size()))
                 .arg(Store->Location().Text()),
        false);
    return true;
}

bool StandardsForm::ImportCsv(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowNote(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()), true);
        return false;
    }
    // Asking for one byte over the limit tells a file of exactly the limit, which passes, from a
    // larger one, without reading the rest of it.
    const QByteArray bytes = file.read(CsvLimit + 1);
    if (bytes.size() > CsvLimit) {
        ShowNote(QStringLiteral("%1 is larger than 1 MB: not a standards register.").arg(fileName), true);
        return false;
    }
    std::vector<StationStandard> imported;
    QString error;
    // The table is not touched until the whole file has parsed, so a failure up to this point
    // leaves the user's rows in place.
    if (!ParseStandardsCsv(QString::fromUtf8(bytes), &imported, &error)) {
        ShowNote(QStringLiteral("Nothing imported from %1. %2").arg(fileName, error), true);
        return false;
    }
    // The table's own rows stay unless the file gives the same model and address.
    std::vector<StationStandard> rows;
    for (int row = 0; row < Rows->rowCount(); ++row) {
        // Found rows without a serial are left out because Fill adds them again for instruments
        // that are still unmatched. Keeping them here would show them twice, and as ordinary rows.
        if (Rows->item(row, StatusColumn)->data(FoundRole).toBool()
            && Cell(Rows, row, SerialColumn).isEmpty())
            continue;
        StationStandard standard;
        standard.Model = Cell(Rows, row, ModelColumn);
        standard.Address = Cell(Rows, row, AddressColumn).toInt();
        standard.Serial = Cell(Rows, row, SerialColumn);
        standard.Due = QDate::fromString(Cell(Rows, row, DueColumn), Qt::ISODate);
        standard.Certificate = Cell(Rows, row, CertificateColumn);
        // An entry for address 5 replaces only the row for address 5, not the row of the same
        // model with an empty address, which counts as 0.
        bool replaced = false;
        for (const StationStandard& given : imported)
            replaced = replaced
                || (given.Model.compare(standard.Model, Qt::CaseInsensitive) == 0
                    && given.Address == standard.Address);
        if (!replaced)
            rows.push_back(standard);
    }
    rows.insert(rows.end(), imported.begin(), imported.end());
    // Fill comes before the note so that the message appears with the new rows; the register
    // itself is unchanged until Save.
    Fill(rows);
    ShowNote(QStringLiteral("%1 standards imported from %2; Save keeps them.")
                 .arg(static_cast<qlonglong>(imported.size()))
                 .arg(fileName),
        false);
    return true;
}

void StandardsForm::ChooseImport()
{
    if (!Ctx.Op)
        return;
    DialogRequest request;
    request.DialogKind = DialogRequest::Kind::Open;
    request.DialogTitle = QStringLiteral("Import Station Standards");
    request.Filter = QStringLiteral("CSV Files (*.csv)|*.csv");
    if (!Ctx.Op->ShowDialog(request) || request.FileName.isEmpty())
        return;
    ImportCsv(request.FileName);
}

void StandardsForm::AddRow()
{
    // The signal is held back until the row is complete, then the status is worked out once for
    // the new last row.
    Filling = true;
    AppendRow(StationStandard(), false);
    Filling = false;
    UpdateStatus(Rows->rowCount() - 1);
    Rows->setCurrentCell(Rows->rowCount() - 1, ModelColumn);
}

void StandardsForm::RemoveRow()
{
    // With no current cell the row is -1 and nothing is removed. The removal affects the table
    // alone until the next Save.
    const int row = Rows->currentRow();
    if (row >= 0)
        Rows->removeRow(row);
}

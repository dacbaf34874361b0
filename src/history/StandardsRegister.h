#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

struct HistoryInstrument;

// The station's standards: for each instrument model (as discovery names it,
// "SG 5030", "CG 5001", "Fluke 5100A/B", "SI 5020") its serial number,
// calibration due date and certificate. Old bench instruments cannot report
// a serial number over the bus, so the register is where it comes from. It
// lives in the history database, so every station sharing a server sees the
// same register.
struct StationStandard {
    QString Model;
    // Tells two of one model apart; 0 stands for any address.
    int Address = 0;
    QString Serial;
    QDate Due;
    QString Certificate;
    bool operator==(const StationStandard&) const = default;
};

// A standard a run used, as the register had it that day.
struct RunStandard {
    QString Role; // the instrument's role in the station: "SG", "CG", ...
    QString Model;
    int Address = 0; // where it answered on the bus
    QString Serial;
    QDate Due;
    QString Certificate;
    bool Overdue = false;
    bool operator==(const RunStandard&) const = default;
};

// Reads a register from CSV text: a header naming the columns Model, Serial,
// Due and Certificate, in any order and case, and optionally Address; Due is
// an ISO date (2027-03-31). Fields may be quoted ("a, b" and "" for a quote).
// All rows or none: false with *error naming the line at the first fault.
// A model given twice at one address is a fault, not a silent choice.
bool ParseStandardsCsv(const QString& text, std::vector<StationStandard>* standards, QString* error);

// The register's entry for an instrument of `model` at `address`: the one at
// that address, else the one for any address; nullptr when there is none.
const StationStandard* FindStandard(
    const std::vector<StationStandard>& standards, const QString& model, int address);

// What the register says of a station's instruments on `today`.
struct StandardsCheck {
    std::vector<RunStandard> Used; // every instrument the register knows
    std::vector<RunStandard> Overdue; // those whose due date has passed
    QStringList Missing; // "SG 5030 at address 4" for the ones it does not know
};

// The scope itself is under test, not a standard: it is passed over.
StandardsCheck CheckStandards(const std::vector<StationStandard>& standards,
    const std::vector<HistoryInstrument>& instruments, const QDate& today);

// "SG 5030 serial B012345, due 2026-01-31 (certificate C-77)".
QString StandardText(const RunStandard& standard);

// The register as `veriscope-run --standards` prints it: a header line and
// one line per standard, overdue ones marked against `today`.
QStringList StandardsListing(const std::vector<StationStandard>& standards, const QDate& today);

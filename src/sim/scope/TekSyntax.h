#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The scope's command syntax: messages of units separated by ";", headers of
// colon-separated mnemonics that may be abbreviated to their short form, a
// header without a leading ":" continuing the path of the one before it, and
// "*" common commands that leave the path alone.
namespace Tek {

// A command error as the scope reports it in its event queue.
struct CommandError {
    int Code = 102;
    QString Text;
};

struct Unit {
    bool Common = false; // "*ESE 32"
    QStringList Path; // resolved header tokens as received, e.g. {"CH1", "SCA"}; {"*ESE"} for a common one
    bool Query = false; // header ended with "?"
    QString Arguments; // text after the header, blanks trimmed
    QString Text; // the unit as received
};

// Splits one message into units and resolves each header path. Throws
// CommandError for a header that cannot be read (empty mnemonic, open quote).
std::vector<Unit> SplitMessage(const QByteArray& message);

// A mnemonic pattern as the manuals write it: the short form in capitals and
// the rest in lower case ("SCAle"), a numeric suffix as "<x>" (required) or
// "<x?>" (optional, default 1); alternatives separated by "|" ("SCAle|SECdiv").
// Any spelling from the short to the long form is accepted, in any case.
bool MatchMnemonic(const QString& pattern, const QString& token, int* suffix = nullptr);
// The form of a pattern used in answers, with the suffix filled in.
QString HeaderForm(const QString& pattern, int suffix, bool longForm);

// Arguments split at commas outside quoted strings, each trimmed.
QStringList SplitArguments(const QString& arguments);
// NR1, NR2 or NR3 number.
bool ParseNumber(const QString& text, double* value);
// A string in double or single quotes (a doubled quote stands for one).
bool ParseQuoted(const QString& text, QString* value);

// Numbers in answers: NR3 with five significant digits; the "no valid
// measurement" value is 9.9E37 as the scope writes it.
QString FormatNr3(double value);
constexpr double NotValid = 9.9e37;

} // namespace Tek

/*
 * Reads the standards register from CSV text, matches its entries to the instruments in use and
 * writes it out as text. ParseStandardsCsv accepts or rejects a file as a whole. CheckStandards
 * looks up each instrument through FindStandard and sorts the outcome into used, overdue and
 * missing. An entry with address 0 stands for any address, and the lookup and the check both
 * depend on that convention. Models are compared without regard to case throughout.
 */
#include "history/StandardsRegister.h"

#include "history/HistoryStore.h"

#include <map>
#include <optional>

namespace {

// One CSV record's fields; nullopt for a quote left open at the end of the line.
std::optional<QStringList> CsvFields(const QString& line)
{
    // Walks the line once, with a flag for being inside quotes, where commas are ordinary text.
    // The input "a ""b""",c gives two fields: a "b" and c.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character. It must be tested
            // before the closing quote, and the extra step skips its second half.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    // Lines are split before they reach this function, so a quoted field cannot continue on the
    // next line; it ends here as unclosed.
    if (quoted)
        return std::nullopt;
    // The last field has no comma after it and is added here, so a line ending in a comma yields a
    // final empty field.
    fields << field.trimmed();
    return fields;
}

} // namespace

bool ParseStandardsCsv(const QString& text, std::vector<StationStandard>* standards, QString* error)
{
    // Takes the line number first and the reason last, so the reason's text is not searched for
    // placeholders.
    auto fail = [error](int line, const QString& why) {
        if (error)
            *error = QStringLiteral("Line %1: %2").arg(line).arg(why);
        return false;
    };
    QString body = text;
    // A spreadsheet's byte-order mark is no part of the first column's name.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    // Line numbers in messages come from this split. Blank lines are kept in the list and skipped
    // later, so the numbers still match the file.
    const QStringList lines
        = body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    std::map<QString, int> column;
    std::vector<StationStandard> read;
    std::map<std::pair<QString, int>, int> seen;
    bool header = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNumber = static_cast<int>(n + 1);
        if (lines[n].trimmed().isEmpty())
            continue;
        const std::optional<QStringList> fields = CsvFields(lines[n]);
        if (!fields)
            return fail(lineNumber, QStringLiteral("a quoted field is not closed"));
        // The first line that is not blank is the header. It records the position of each column
        // by lower-case name, so columns may come in any order and unknown ones are ignored.
        if (header) {
            for (qsizetype i = 0; i < fields->size(); ++i) {
                const QString name = (*fields)[i].toLower();
                if (column.count(name))
                    return fail(lineNumber, QStringLiteral("the column %1 is named twice").arg((*fields)[i]));
                column[name] = static_cast<int>(i);
            }
            for (const char* needed : { "model", "serial", "due", "certificate" }) {
                if (!column.count(QLatin1String(needed)))
                    return fail(lineNumber,
                        QStringLiteral("the header must name the columns Model, Serial, Due and Certificate "
                                       "(and may name Address)"));
            }
            header = false;
            continue;
        }
        // An absent column and a row too short to reach it both read as empty. The required fields
        // are then refused by the checks below, while an empty address or certificate is accepted.
        const auto field = [&](const char* name) {
            const auto it = column.find(QLatin1String(name));
            return it == column.end() || it->second >= fields->size() ? QString() : (*fields)[it->second];
        };
        StationStandard standard;
        standard.Model = field("model");
        standard.Serial = field("serial");
        standard.Certificate = field("certificate");
        if (standard.Model.isEmpty())
            return fail(lineNumber, QStringLiteral("the model is empty"));
        if (standard.Serial.isEmpty())
            return fail(lineNumber, QStringLiteral("the serial number of %1 is empty").arg(standard.Model));
        const QString due = field("due");
        // The length is checked as well because the ISO parser can accept text after the date.
        standard.Due = QDate::fromString(due, Qt::ISODate);
        if (!standard.Due.isValid() || due.size() != 10)
            return fail(
                lineNumber, QStringLiteral("the due date \"%1\" is not a date like 2027-03-31").arg(due));
        const QString address = field("address");
        if (!address.isEmpty()) {
            bool ok = false;
            standard.Address = address.toInt(&ok);
            if (!ok || standard.Address < 1 || standard.Address > 30)
                return fail(lineNumber,
                    QStringLiteral("the address \"%1\" is not a GPIB address from 1 to 30").arg(address));
        }
        // The address is part of the key, so one model may be listed at addresses 5 and 6, and
        // once more without an address. The stored line number lets the message name the earlier
        // entry.
        const auto key = std::make_pair(standard.Model.toLower(), standard.Address);
        if (const auto it = seen.find(key); it != seen.end())
            return fail(lineNumber,
                QStringLiteral(
                    "%1 is already given on line %2; an Address column tells two of one model apart")
                    .arg(standard.Model)
                    .arg(it->second));
        seen[key] = lineNumber;
        read.push_back(standard);
    }
    // Still waiting for a header means that every line was blank. A file with just a header is
    // accepted and gives an empty list.
    if (header)
        return fail(1, QStringLiteral("the file is empty; it needs the header Model,Serial,Due,Certificate"));
    *standards = std::move(read);
    return true;
}

// An entry with the exact address wins over one for any address, wherever they stand in the list.
// The result points into the given vector, so it holds only while that vector is unchanged; it is
// null when neither kind of entry fits.
const StationStandard* FindStandard(
    const std::vector<StationStandard>& standards, const QString& model, int address)
{
    const StationStandard* anyAddress = nullptr;
    for (const StationStandard& standard : standards) {
        if (standard.Model.trimmed().compare(model.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        if (standard.Address == address)
            return &standard;
        if (standard.Address == 0)
            anyAddress = &standard;
    }
    return anyAddress;
}

StandardsCheck CheckStandards(const std::vector<StationStandard>& standards,
    const std::vector<HistoryInstrument>& instruments, const QDate& today)
{
    // An entry for any address fits one instrument of its model only: for two
    // of one model it cannot say whose serial number it holds.
    std::map<QString, int> withoutOwnEntry;
    // This count needs a full pass before any instrument can be judged. With two of one model at
    // addresses 5 and 6 and one entry for any address, the count is 2 and both are reported
    // missing. Add an entry for address 5 and the count drops to 1, so the general entry can serve
    // address 6.
    for (const HistoryInstrument& instrument : instruments) {
        const StationStandard* known
            = FindStandard(standards, instrument.RegisterModel(), instrument.Address);
        if (instrument.Role != QLatin1String("Scope") && (!known || known->Address != instrument.Address))
            ++withoutOwnEntry[instrument.RegisterModel().trimmed().toLower()];
    }
    StandardsCheck check;
    for (const HistoryInstrument& instrument : instruments) {
        if (instrument.Role == QLatin1String("Scope"))
            continue;
        const StationStandard* known
            = FindStandard(standards, instrument.RegisterModel(), instrument.Address);
        const int alike = withoutOwnEntry[instrument.RegisterModel().trimmed().toLower()];
        if (known && known->Address != instrument.Address && alike > 1) {
            check.Missing << QStringLiteral(
                "%1 at address %2 (%3 of this model: the register needs each one's "
                "Address)")
                                 .arg(instrument.RegisterModel())
                                 .arg(instrument.Address)
                                 .arg(alike);
            continue;
        }
        // Without any entry for the model the instrument is missing, whatever the count says.
        if (!known) {
            check.Missing
                << QStringLiteral("%1 at address %2").arg(instrument.RegisterModel()).arg(instrument.Address);
            continue;
        }
        // The model and address come from the instrument, not from the entry, whose address may be
        // 0. StandardsForm::Fill relies on this when it matches by role and address.
        RunStandard used;
        used.Role = instrument.Role;
        used.Model = instrument.RegisterModel();
        used.Address = instrument.Address;
        used.Serial = known->Serial;
        used.Due = known->Due;
        used.Certificate = known->Certificate;
        // Due on a day means usable through that day.
        used.Overdue = known->Due < today;
        // An overdue standard goes into both lists: it was identified, so Used has it, and Overdue
        // singles it out.
        check.Used.push_back(used);
        if (used.Overdue)
            check.Overdue.push_back(used);
    }
    return check;
}

QString StandardText(const RunStandard& standard)
{
    // All three values go in through one arg call, so a percent sign in a model or serial number
    // is left as it is.
    QString text = QStringLiteral("%1 serial %2, due %3")
                       .arg(standard.Model, standard.Serial, standard.Due.toString(Qt::ISODate));
    if (!standard.Certificate.isEmpty())
        text += QStringLiteral(" (certificate %1)").arg(standard.Certificate);
    return text;
}

QStringList StandardsListing(const std::vector<StationStandard>& standards, const QDate& today)
{
    QStringList lines;
    if (standards.empty()) {
        lines << QStringLiteral("# The station standards register is empty.");
        return lines;
    }
    // The names match the ones ParseStandardsCsv looks for; it ignores the additional Status
    // column.
    lines << QStringLiteral("Model,Address,Serial,Due,Certificate,Status");
    for (const StationStandard& standard : standards) {
        // Quotes are added only where a comma or a quote would otherwise break the field, and
        // inner quotes are doubled, the form CsvFields undoes. A certificate A,1 becomes "A,1".
        const auto quoted = [](const QString& text) {
            if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
                return text;
            return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\""))
                + QLatin1Char('"');
        };
        // The order must follow the header line above. Address 0 is written as an empty field,
        // which the parser reads back as any address.
        lines << QStringList { quoted(standard.Model),
            standard.Address > 0 ? QString::number(standard.Address) : QString(), quoted(standard.Serial),
            standard.Due.toString(Qt::ISODate), quoted(standard.Certificate),
            standard.Due < today ? QStringLiteral("OVERDUE") : QStringLiteral("ok") }
                     .join(QLatin1Char(','));
    }
    return lines;
}

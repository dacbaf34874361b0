/*
 * Prints a scope's stored history as plain text. Both print functions query the reader first, look
 * at LastError before they trust the result, and write a line starting with "# " for headings and
 * for messages alike. They return false when they could list nothing and true once the rows are
 * written and the stream is flushed.
 */
#include "history/HistoryListing.h"

#include "core/TestVerdict.h"

#include <QTextStream>
#include <cmath>

namespace {

QString TimeText(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

QString ValueText(double value, const QString& unit)
{
    // NaN stands for a value that is absent, a missing limit for example, and prints as "-"
    // without a unit.
    if (std::isnan(value))
        return QStringLiteral("-");
    // Six significant digits: 0.00123456789 prints as 0.00123457, and 1234567 as 1.23457e+06.
    return QString::number(value, 'g', 6) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
}

} // namespace

QString HistoryStatusText(int status)
{
    if (status == VerdictPassed)
        return QStringLiteral("PASS");
    if (status == VerdictFailed)
        return QStringLiteral("FAIL");
    // Every other status lands here, VerdictNone included.
    return QStringLiteral("stopped");
}

QString HistoryAttemptLabel(const HistoryAttempt& attempt)
{
    return QStringLiteral("attempt %1, %2, %3")
        .arg(attempt.Attempt)
        .arg(attempt.Stopped ? QStringLiteral("stopped")
                             : QStringLiteral("completed ") + HistoryStatusText(attempt.Status))
        .arg(TimeText(attempt.Finished));
}

std::vector<HistoryQuantity> MatchQuantities(
    const std::vector<HistoryQuantity>& quantities, const QString& text)
{
    const QString wanted = text.trimmed();
    std::vector<HistoryQuantity> matches;
    for (const HistoryQuantity& quantity : quantities) {
        // An exact match drops the partial ones gathered so far. With "Gain / CH1 / 2 V" and "Gain
        // / CH1 / 2 V/div" in the list, the shorter could never be chosen otherwise, since both
        // contain it.
        if (quantity.Text().compare(wanted, Qt::CaseInsensitive) == 0)
            return { quantity };
        // Every string contains the empty one, so without this guard a blank text would match
        // everything.
        if (!wanted.isEmpty() && quantity.Text().contains(wanted, Qt::CaseInsensitive))
            matches.push_back(quantity);
    }
    return matches;
}

bool PrintHistoryRuns(HistoryReader& reader, const QString& serial,
    const std::function<QString(int)>& testName, QTextStream& out)
{
    const std::vector<HistoryRun> runs = reader.Runs(serial);
    // Checked before the empty test, so that a failed query is not reported as a scope without
    // runs.
    if (!reader.LastError().isEmpty()) {
        out << "# " << reader.LastError() << '\n';
        return false;
    }
    if (runs.empty()) {
        out << "# No runs of the scope " << serial << ".\n";
        return false;
    }
    out << "# " << runs.size() << (runs.size() == 1 ? " run" : " runs") << " of the scope " << serial << '\n';
    for (const HistoryRun& run : runs) {
        out << TimeText(run.Started) << "  " << run.Model;
        if (!run.Firmware.isEmpty())
            out << " F/W " << run.Firmware;
        out << "  " << run.Station;
        if (!run.Operator.isEmpty())
            out << "  operator " << run.Operator;
        out << '\n';
        // The verdict, then every attempt when there was more than one.
        for (const auto& [number, status] : run.TestStatus) {
            out << "    " << testName(number) << ": " << HistoryStatusText(status) << '\n';
            // Points into run.Attempts, which stays unchanged while this run is printed.
            std::vector<const HistoryAttempt*> attempts;
            for (const HistoryAttempt& attempt : run.Attempts)
                if (attempt.TestNumber == number)
                    attempts.push_back(&attempt);
            // A single attempt is already told by the verdict line above.
            if (attempts.size() > 1)
                for (const HistoryAttempt* attempt : attempts)
                    out << "      " << HistoryAttemptLabel(*attempt) << '\n';
        }
    }
    out.flush();
    return true;
}

bool PrintHistoryQuantity(HistoryReader& reader, const QString& serial, const QString& text, QTextStream& out)
{
    const std::vector<HistoryQuantity> all = reader.Quantities(serial);
    if (!reader.LastError().isEmpty()) {
        out << "# " << reader.LastError() << '\n';
        return false;
    }
    const std::vector<HistoryQuantity> matches = MatchQuantities(all, text);
    if (matches.size() != 1) {
        if (matches.empty())
            out << "# \"" << text << "\" matches none of the " << all.size() << " quantities of the scope "
                << serial << ":\n";
        else
            out << "# \"" << text << "\" matches " << matches.size() << " quantities; give more of one:\n";
        // With no match the user sees every quantity to choose from; with several, only those that
        // matched.
        for (const HistoryQuantity& quantity : matches.empty() ? all : matches)
            out << "#   " << quantity.Text() << '\n';
        out.flush();
        return false;
    }
    // Refers into `matches`, which therefore has to outlive the readings loop.
    const HistoryQuantity& quantity = matches.front();
    const std::vector<HistoryReading> readings = reader.Readings(serial, quantity);
    // The second query can fail on its own, so LastError is read again.
    if (!reader.LastError().isEmpty()) {
        out << "# " << reader.LastError() << '\n';
        return false;
    }
    out << "# " << quantity.Text() << " of the scope " << serial << ": " << readings.size() << " readings\n";
    for (const HistoryReading& reading : readings) {
        const ResultRecord& record = reading.Record;
        out << TimeText(reading.When) << "  " << ValueText(record.Reading, record.Unit) << "  limits "
            << ValueText(record.LowerLimit, record.Unit) << " .. "
            << ValueText(record.UpperLimit, record.Unit) << "  " << VerdictText(record.Result);
        // Follows the verdict, so a line whose reading was lost on the bus can be told from an
        // ordinary result.
        if (record.BusError)
            out << " (bus error)";
        out << '\n';
    }
    out.flush();
    return true;
}

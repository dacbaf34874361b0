/*
 * Simulates a relay switch whose whole state is the set of relays commanded closed.
 * Tm5000Instrument parses the messages; Command edits the set, Query reports it, and Conducting
 * combines it with the injected faults. A stuck relay therefore still reads as closed over the bus
 * while it carries no signal.
 */
#include "sim/instruments/SwitchMatrix.h"

SwitchMatrix::SwitchMatrix(QString name, int model)
    : Tm5000Instrument(std::move(name), QStringLiteral("ID TEK/SI%1,V81.1,F1.1").arg(model))
{
}

void SwitchMatrix::Init()
{
    ClosedSet.clear();
    Busy(0.015);
}

bool SwitchMatrix::ValidRelay(const QString& code)
{
    return code.size() == 2 && (code[0] == QLatin1Char('A') || code[0] == QLatin1Char('B'))
        && code[1].isDigit();
}

bool SwitchMatrix::ParseList(const QString& argument, QStringList* relays)
{
    // "a1,b2," gives A1 and B2. An empty argument or an empty item in the middle fails; on failure
    // relays may already hold the codes before the bad one, so the caller must discard it.
    QStringList parts = argument.toUpper().split(QLatin1Char(','));
    if (!parts.isEmpty() && parts.last().trimmed().isEmpty())
        parts.removeLast(); // the trailing comma the program sends
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        const QString code = part.trimmed();
        if (!ValidRelay(code))
            return false;
        relays->append(code);
    }
    return true;
}

Tm5000Instrument::Result SwitchMatrix::Command(const QString& header, const QString& argument)
{
    if (header != QLatin1String("CLOSE") && header != QLatin1String("OPEN"))
        return Result::CommandError;
    if (header == QLatin1String("OPEN")
        && argument.trimmed().compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0) {
        ClosedSet.clear();
        Busy(0.015);
        return Result::Done;
    }
    QStringList relays;
    if (!ParseList(argument, &relays))
        return Result::ExecutionError; // nothing of a bad list is switched
    // CLOSE adds to the relays already closed and opens none. Repeating a code or opening an open
    // relay changes nothing.
    for (const QString& relay : relays) {
        if (header == QLatin1String("CLOSE"))
            ClosedSet.insert(relay);
        else
            ClosedSet.erase(relay);
    }
    Busy(0.015);
    return Result::Done;
}

bool SwitchMatrix::Query(const QString& header, const QString&, QByteArray* answer)
{
    if (header != QLatin1String("SET"))
        return false;
    const QStringList closed = ClosedRelays();
    *answer = "CLOSE " + (closed.isEmpty() ? QByteArray("NONE") : closed.join(QLatin1Char(',')).toLatin1());
    return true;
}

bool SwitchMatrix::Closed(const QString& relay) const
{
    return ClosedSet.count(relay.toUpper()) != 0;
}

bool SwitchMatrix::Conducting(const QString& relay) const
{
    // Faults are applied only here, so Closed and "SET?" keep showing the commanded state.
    return !Faults.Missing && Closed(relay) && !Faults.StuckRelays.contains(relay.toUpper());
}

QStringList SwitchMatrix::ClosedRelays() const
{
    QStringList list;
    // The set is ordered, so the list runs through bank A before bank B, whatever the order of
    // closing.
    for (const QString& relay : ClosedSet)
        list << relay;
    return list;
}

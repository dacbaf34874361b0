/*
 * Implements the message handling, error reporting and serial poll shared by the TM5000
 * instruments. Write cuts a message into commands and queries, serves the common ones itself and
 * passes the rest to the virtual Command and Query. The first failure goes to Report, which sets
 * the error number and the event byte, and ends the message. Busy sets a virtual time before which
 * answers are held back and the status shows the instrument as busy.
 */
#include "sim/instruments/Tm5000Instrument.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {
constexpr uint8_t RqsBit = 0x40;
constexpr uint8_t BusyBit = 0x10;
// 97 is 64 + 32 + 1 and 98 is 64 + 32 + 2, so both already contain RqsBit.
constexpr uint8_t CommandErrorCode = 97;
constexpr uint8_t ExecutionErrorCode = 98;
} // namespace

Tm5000Instrument::Tm5000Instrument(QString name, QString identification)
    : SimDevice(std::move(name))
    , IdText(std::move(identification))
{
    // The power-on event, 65, contains RqsBit and so requests service until SerialPoll clears it.
    Status = Event;
}

QString Tm5000Instrument::Identification() const
{
    return Faults.Identification.isEmpty() ? IdText : Faults.Identification;
}

void Tm5000Instrument::Write(const QByteArray& message)
{
    const QString text = QString::fromLatin1(message);
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString command = part.trimmed();
        if (command.isEmpty())
            continue;
        const qsizetype blank = command.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString header = (blank < 0 ? command : command.left(blank)).toUpper();
        const QString argument = blank < 0 ? QString() : command.mid(blank).trimmed();
        if (header.endsWith(QLatin1Char('?'))) {
            const QString name = header.chopped(1);
            QByteArray answer;
            bool known = true;
            if (name == QLatin1String("ID"))
                answer = Identification().toLatin1();
            else if (name == QLatin1String("RQS"))
                answer = ServiceRequests ? "RQS ON" : "RQS OFF";
            else if (name == QLatin1String("ERR")) {
                answer = "ERR " + QByteArray::number(LastError);
                // Reading the error number clears it, so a second "ERR?" answers 0.
                LastError = 0;
            } else
                known = Query(name, argument, &answer);
            if (!known) {
                Report(Result::CommandError);
                return;
            }
            // An answer is queued with the remaining busy time as its delay: 5 ms into a 20 ms
            // wait it gets 15 ms.
            if (!Faults.NoAnswer)
                QueueAnswer(answer, IsBusy() ? BusyEnd - Now() : 0.0);
            continue;
        }
        Result result = Result::Done;
        // INIT with an argument is not handled here and goes to Command.
        if (header == QLatin1String("INIT") && argument.isEmpty())
            Init();
        else if (header == QLatin1String("RQS")) {
            if (argument.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0)
                ServiceRequests = true;
            else if (argument.compare(QLatin1String("OFF"), Qt::CaseInsensitive) == 0)
                ServiceRequests = false;
            else
                result = Result::ExecutionError;
        } else
            result = Command(header, argument);
        if (result != Result::Done) {
            // The instrument stops at the first bad command of a message.
            Report(result);
            return;
        }
    }
}

void Tm5000Instrument::Report(Result result)
{
    const bool command = result == Result::CommandError;
    LastError = command ? 101 : 203;
    Event
        = static_cast<uint8_t>((command ? CommandErrorCode : ExecutionErrorCode) | (IsBusy() ? BusyBit : 0));
    // With "RQS OFF" the code stays but the request bit goes: 97 becomes 33.
    Status = ServiceRequests ? Event : static_cast<uint8_t>(Event & ~RqsBit);
}

uint8_t Tm5000Instrument::SerialPoll()
{
    // A pending event goes before the plain busy state. Without one the poll gives 16 while busy
    // and 0 when idle.
    uint8_t value = Event != 0 ? Event : static_cast<uint8_t>(IsBusy() ? BusyBit : 0);
    if (!ServiceRequests)
        value &= static_cast<uint8_t>(~RqsBit);
    // The poll consumes the event, so the next one sees only the busy state until something new is
    // reported.
    Event = 0;
    Status = 0;
    return value;
}

void Tm5000Instrument::DeviceClear()
{
    SimDevice::DeviceClear();
}

bool Tm5000Instrument::Query(const QString&, const QString&, QByteArray*)
{
    return false;
}

void Tm5000Instrument::Busy(double seconds)
{
    // The maximum keeps a short wait from cutting off a longer one still running.
    BusyEnd = std::max(BusyEnd, Now() + seconds);
}

bool Tm5000Instrument::IsBusy() const
{
    return Now() < BusyEnd;
}

bool Tm5000Instrument::ParseNumber(const QString& text, double* value)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // On failure *value stays untouched.
    if (ok && value)
        *value = number;
    return ok;
}

QByteArray Tm5000Instrument::FormatNumber(double value)
{
    return QByteArray::number(value, 'g', 7).toUpper();
}

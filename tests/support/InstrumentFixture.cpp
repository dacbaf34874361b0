/*
 * Attaches recording instruments to a simulated bus and gathers what they receive in one shared
 * log. A message written to an instrument is logged with the virtual time, shown to the hook, and
 * then answered if a reply is listed for it.
 */
#include "support/InstrumentFixture.h"

#include "gpib/GpibDriver.h"

QStringList BenchLog::Lines() const
{
    QStringList lines;
    for (const BenchEvent& e : Events)
        lines << e.Line;
    return lines;
}

QStringList BenchLog::Of(const QString& device) const
{
    // For device "SG", "SG: OUT ON" comes back as "OUT ON". The colon keeps a device named "SG2"
    // out.
    const QString prefix = device + QStringLiteral(": ");
    QStringList lines;
    for (const BenchEvent& e : Events)
        if (e.Line.startsWith(prefix))
            lines << e.Line.mid(prefix.size());
    return lines;
}

double BenchLog::TimeOf(const QString& line) const
{
    for (const BenchEvent& e : Events)
        if (e.Line == line)
            return e.Time;
    return -1.0;
}

RecordingInstrument::RecordingInstrument(QString name, BenchLog& log)
    : SimDevice(std::move(name))
    , Log(log)
{
}

void RecordingInstrument::Write(const QByteArray& message)
{
    const QString text = QString::fromLatin1(message);
    Log.Add(Name() + QStringLiteral(": ") + text, Now());
    SetRemote(true);
    // The hook runs before the reply is looked up, so a reply it sets already applies to this
    // message.
    if (OnWrite)
        OnWrite(text);
    // Only the whole message matches; a listed query inside a longer message gets no answer.
    const auto it = Replies.find(text);
    if (it != Replies.end())
        QueueAnswer(it->second);
}

void RecordingInstrument::GoToLocal()
{
    SimDevice::GoToLocal();
    Log.Add(Name() + QStringLiteral(": <local>"), Now());
}

InstrumentFixture::InstrumentFixture()
    : Ctx(T.Ctx)
    , Bus(T.Time)
{
    Ctx.Driver = &Bus;
}

InstrumentFixture::~InstrumentFixture() = default;

int16_t InstrumentFixture::Attach(int address, std::shared_ptr<SimDevice> device)
{
    Bus.Attach(address, std::move(device));
    // The handle is opened on board 0 with a T3s timeout.
    return static_cast<int16_t>(Bus.ibdev(0, address, 0, Gpib::T3s, 1, 0));
}

int16_t InstrumentFixture::Add(const QString& name, int address)
{
    auto device = std::make_shared<RecordingInstrument>(name, Log);
    Instruments[name] = device;
    return Attach(address, device);
}

RecordingInstrument& InstrumentFixture::Instrument(const QString& name)
{
    // A name that was never added throws std::out_of_range.
    return *Instruments.at(name);
}

/*
 * Builds a simulated scope from its configuration section and runs its message exchange and status
 * reporting. Create checks the whole section before it makes an object, then fills in Impl, builds
 * the hardware figures and powers on. Write hands a message to Execute, which splits it into
 * units, dispatches them in order and queues one joined answer, or records an event if a unit
 * throws. Events set bits in Esr, which Ese and Sre filter into the status byte. Rqs latches when
 * that filtered summary goes from false to true, so code that can raise it compares the summary
 * before and after.
 */
#include "sim/scope/SimScope.h"

#include "sim/scope/SimScopeImpl.h"

#include <QJsonValue>
#include <cmath>

namespace {

// The Esr bits record what happened, and the Stb bits make up the status byte. EsrExe and StbMav
// are both 0x10 but belong to different registers, so they must not be mixed.
constexpr uint8_t EsrOpc = 0x01;
constexpr uint8_t EsrExe = 0x10;
constexpr uint8_t EsrCme = 0x20;
constexpr uint8_t EsrPon = 0x80;
constexpr uint8_t StbMav = 0x10;
constexpr uint8_t StbEsb = 0x20;
constexpr uint8_t StbRqs = 0x40;
constexpr size_t EventQueueSize = 32;

// Takes an optional text from the section. An absent key gives the fallback, which is not checked;
// a present one must pass all the tests. `*out` is written only on success and `*error` only on
// failure.
bool ReadText(
    const QJsonObject& section, const QString& key, const QString& fallback, QString* out, QString* error)
{
    const QJsonValue value = section.value(key);
    if (value.isUndefined()) {
        *out = fallback;
        return true;
    }
    const QString text = value.toString();
    // The identification answer separates its fields with commas.
    if (!value.isString() || text.isEmpty() || text.contains(QLatin1Char(','))
        || text.contains(QLatin1Char('"'))) {
        *error = key + QStringLiteral(": must be a non-empty text without commas or quotes");
        return false;
    }
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            *error = key + QStringLiteral(": must hold printable characters only");
            return false;
        }
    *out = text;
    return true;
}

// Takes an optional whole number. JSON numbers arrive as doubles, so the value is tested as a
// double before the cast.
bool ReadInteger(
    const QJsonObject& section, const QString& key, long long fallback, long long* out, QString* error)
{
    const QJsonValue value = section.value(key);
    if (value.isUndefined()) {
        *out = fallback;
        return true;
    }
    const double v = value.toDouble(-1.0);
    // A value that is not a number becomes -1 and is refused. The upper bound lies just below
    // 2^53, up to which a double holds each whole number exactly, and well inside the range of
    // long long.
    if (!value.isDouble() || v < 0 || v != std::floor(v) || v > 9.0e15) {
        *error = key + QStringLiteral(": must be a whole number, 0 or more");
        return false;
    }
    *out = static_cast<long long>(v);
    return true;
}

} // namespace

SimScope::SimScope(const QString& name)
    : SimDevice(name)
    , D(std::make_unique<Impl>())
{
    // Impl reaches the clock and the output queue through Self, so this must be set before
    // PowerOn, which already asks for the time.
    D->Self = this;
}

SimScope::~SimScope() = default;

std::shared_ptr<SimScope> SimScope::Create(
    const QJsonObject& section, const SignalNetwork& network, QString* error)
{
    QString problem;
    auto fail = [&](const QString& text) -> std::shared_ptr<SimScope> {
        if (error)
            *error = text;
        return nullptr;
    };
    const QJsonValue modelValue = section.value(QStringLiteral("model"));
    if (modelValue.isUndefined())
        return fail(QStringLiteral("model: missing"));
    if (!modelValue.isString())
        return fail(QStringLiteral("model: not a text"));
    const SimModelInfo* info = FindSimModel(modelValue.toString());
    if (!info)
        return fail(QStringLiteral("model: unknown model \"") + modelValue.toString() + QStringLiteral("\""));

    QString firmware, serial;
    long long board = 0, seed = 0;
    // The chain stops at the first bad key, so `problem` holds the message for that key.
    if (!ReadText(section, QStringLiteral("firmware"), QStringLiteral("v4.2e"), &firmware, &problem)
        || !ReadText(section, QStringLiteral("serial"), QStringLiteral("B030000"), &serial, &problem)
        || !ReadInteger(section, QStringLiteral("acqBoardId"), 1, &board, &problem)
        || !ReadInteger(section, QStringLiteral("noiseSeed"), 1, &seed, &problem))
        return fail(problem);
    const QJsonValue noise = section.value(QStringLiteral("noise"));
    if (!noise.isUndefined() && !noise.isBool())
        return fail(QStringLiteral("noise: must be true or false"));
    ScopeFaults faults;
    const QJsonValue faultValue = section.value(QStringLiteral("faults"));
    if (!faultValue.isUndefined()) {
        if (!faultValue.isObject())
            return fail(QStringLiteral("faults: not an object"));
        if (!ParseScopeFaults(faultValue.toObject(), &faults, &problem))
            return fail(problem);
    }

    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<SimScope> scope(new SimScope(QStringLiteral("TDS ") + info->Model));
    Impl& d = *scope->D;
    d.Info = info;
    d.Network = &network;
    d.Firmware = firmware;
    d.Serial = serial;
    // ReadInteger lets through numbers far larger than an int, so the value is capped at 2^30
    // before it is narrowed.
    d.AcqBoardId = static_cast<int>(std::min<long long>(board, 1 << 30));
    d.NoiseOn = noise.isUndefined() || noise.toBool();
    d.Random.seed(static_cast<uint64_t>(seed));
    d.Faults = faults;
    d.BuildHardware();
    d.PowerOn();
    return scope;
}

QStringList SimScope::SupportedModels()
{
    return SimSupportedModels();
}

QStringList SimScope::UnsupportedModels()
{
    return SimUnsupportedModels();
}

const QString& SimScope::Model() const
{
    return D->Info->Model;
}

const QString& SimScope::Firmware() const
{
    return D->Firmware;
}

const QString& SimScope::Serial() const
{
    return D->Serial;
}

void SimScope::Write(const QByteArray& message)
{
    D->Execute(message);
}

// Reports the request bit and then clears it, so a second poll shows 0x40 only after a new
// request. The message and event bits stay as long as their causes do. Settling first lets an
// operation that is already due show up in this poll.
uint8_t SimScope::SerialPoll()
{
    D->SettlePending();
    const uint8_t status = D->StatusByte();
    D->Rqs = false;
    return status;
}

// Leaves Rqs set, unlike SerialPoll, so looking does not use up the request. It can still settle a
// due operation complete, since the change is made through the pointer D.
uint8_t SimScope::PeekStatus() const
{
    D->SettlePending();
    return D->StatusByte();
}

void SimScope::DeviceClear()
{
    SimDevice::DeviceClear();
}

Signal SimScope::OutputSignal(const QString& port) const
{
    // An output cabled back to an input the trigger listens to would ask this
    // scope again; the second ask sees the output idle.
    if (D->OutputDepth > 0)
        return Signal {};
    ++D->OutputDepth;
    const Signal out = D->Output(port);
    --D->OutputDepth;
    return out;
}

double SimScope::Impl::Now() const
{
    return Self->SimDevice::Now();
}

void SimScope::Impl::PowerOn()
{
    // Dese has to be open before the power-on event at the end, because AddEvent drops events that
    // it masks.
    Dese = 0xFF;
    Ese = 0;
    Sre = 0;
    Esr = 0;
    Events.clear();
    Headers = true;
    Verbose = true;
    Reset(true);
    // Cancels the settling time that Reset has just added, so a newly built scope answers without
    // that delay.
    BusyUntil = 0.0;
    AddEvent(401, QStringLiteral("Power on"), EsrPon);
}

// Puts the settings back to their defaults with channel 1 shown. A factory reset also restores the
// header and verbose switches and takes 3 s instead of 1 s. The time is added to work still under
// way: busy until 10 s at time 9 s, a factory reset ends at 13 s. The status registers are left
// alone.
void SimScope::Impl::Reset(bool factory)
{
    Set = Settings {};
    Set.Channel[0].Displayed = true;
    Set.Selected = 1;
    if (factory) {
        Headers = true;
        Verbose = true;
    }
    // Relays and the front end take a moment to settle.
    BusyUntil = std::max(Now(), BusyUntil) + (factory ? 3.0 : 1.0);
    RestartAcquisition();
}

void SimScope::Impl::AddEvent(int code, const QString& text, uint8_t esrBit)
{
    // An event masked by Dese leaves no trace, neither in Esr nor in the queue.
    if (!(Dese & esrBit))
        return;
    // The bit is set even when the queue is full: a 33rd event loses its code and text but still
    // shows in Esr.
    Esr |= esrBit;
    if (Events.size() < EventQueueSize)
        Events.push_back({ code, text });
}

// Turns a due operation complete into an event. Nothing runs on a timer, so the entry points that
// depend on the status call this first. A negative OpcPendingAt means that nothing is pending.
void SimScope::Impl::SettlePending()
{
    if (OpcPendingAt < 0 || Now() < OpcPendingAt)
        return;
    const bool before = SummaryRequest();
    OpcPendingAt = -1.0;
    AddEvent(402, QStringLiteral("Operation complete"), EsrOpc);
    if (!before && SummaryRequest())
        Rqs = true;
}

uint8_t SimScope::Impl::StatusByte() const
{
    uint8_t status = 0;
    if (Self->HasOutput())
        status |= StbMav;
    if (Esr & Ese)
        status |= StbEsb;
    // The latch alone is not enough: if the cause has gone, for instance because the answer was
    // read, the bit is not shown.
    if (Rqs && SummaryRequest())
        status |= StbRqs;
    return status;
}

// Builds the byte again instead of calling StatusByte, which itself calls this method. Only the
// message and event bits count, so 0x40 in Sre has no effect.
bool SimScope::Impl::SummaryRequest() const
{
    uint8_t status = 0;
    if (Self->HasOutput())
        status |= StbMav;
    if (Esr & Ese)
        status |= StbEsb;
    return (status & Sre) != 0;
}

void SimScope::Impl::Execute(const QByteArray& message)
{
    SettlePending();
    const bool before = SummaryRequest();
    QStringList answers;
    Unanswered = false;
    try {
        // The message is split completely before the first unit runs, so a syntax error found
        // there stops all of it. An error thrown by a later unit leaves the effects of the units
        // before it in place and skips the rest.
        for (const Tek::Unit& unit : Tek::SplitMessage(message))
            Dispatch(unit, &answers, nullptr);
    } catch (const Tek::CommandError& e) {
        // A message with an error is answered with nothing at all.
        answers.clear();
        // Codes 200 to 299 count as execution errors and the others as command errors, such as the
        // 104 of an illegal parameter.
        AddEvent(e.Code, e.Text, e.Code >= 200 && e.Code < 300 ? EsrExe : EsrCme);
    }
    // The second argument is the busy time that is left, never below zero, so an answer asked for
    // during a reset comes after it.
    if (!answers.isEmpty() && !Unanswered)
        Self->QueueAnswer((answers.join(QLatin1Char(';')) + QStringLiteral("\n")).toLatin1(),
            std::max(0.0, BusyUntil - Now()));
    // With Ese and Sre both 0x20, a command error sets 0x20 in Esr, which raises the summary and
    // latches Rqs. If the summary was already up, no new request is made.
    if (!before && SummaryRequest())
        Rqs = true;
}

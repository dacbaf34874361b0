#include "fuzz/FuzzTarget.h"

#include "core/Clock.h"
#include "sim/Signal.h"
#include "sim/scope/SimScope.h"

#include <QJsonObject>

namespace {

// Steady signals on every input, so measurement commands have something to
// measure.
class SteadyInputs : public SignalNetwork {
public:
    Signal InputSignal(const QString& input) const override
    {
        Signal s;
        s.SignalKind = input == QLatin1String("CH2") ? Signal::Kind::Sine : Signal::Kind::Dc;
        s.Frequency = 1e6;
        s.Level = 0.25;
        s.Amplitude = 0.5;
        return s;
    }
};

} // namespace

// Messages to the simulated scope, one per input line, as a program on the
// bus might send them; every answer is read.
FUZZ_TARGET(scope)
{
    SteadyInputs network;
    VirtualClock time;
    QString error;
    const auto scope = SimScope::Create(QJsonObject { { "model", "754D" } }, network, &error);
    if (!scope)
        abort();
    scope->AttachClock(&time);
    time.Advance(5.0);
    int messages = 0;
    for (const QByteArray& message : input.split('\n')) {
        if (++messages > 64)
            break;
        scope->Write(message);
        while (scope->HasOutput()) {
            if (scope->OutputReadyAt() > time.Now())
                time.Advance(scope->OutputReadyAt() - time.Now());
            bool end = false;
            (void)scope->TakeOutput(4096, &end);
        }
        (void)scope->SerialPoll();
    }
}

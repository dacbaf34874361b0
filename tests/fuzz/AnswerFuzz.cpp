#include "fuzz/FuzzTarget.h"

#include "core/ProgramEnd.h"
#include "core/ValueFormat.h"
#include "gpib/GpibDevice.h"
#include "support/InstrumentFixture.h"

namespace {

// An instrument whose one answer is the input, whatever it was asked.
class AnsweringDevice : public SimDevice {
public:
    explicit AnsweringDevice(QByteArray answer)
        : SimDevice(QStringLiteral("instrument"))
        , Answer(std::move(answer))
    {
    }
    void Write(const QByteArray&) override { QueueAnswer(Answer); }

private:
    QByteArray Answer;
};

} // namespace

// An instrument's answer as the program reads it: off the bus, then into a
// number.
FUZZ_TARGET(answer)
{
    (void)Val(QString::fromLatin1(input));
    InstrumentFixture bench;
    const int16_t device = bench.Attach(9, std::make_shared<AnsweringDevice>(input));
    try {
        const QString answer = GpibQuery(bench.Ctx, device, QStringLiteral("VOLT?"));
        (void)Val(answer);
    } catch (const ProgramEnded&) {
    }
}

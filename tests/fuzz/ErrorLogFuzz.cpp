#include "fuzz/FuzzTarget.h"

#include "core/ProgramEnd.h"
#include "gpib/GpibDriver.h"
#include "sim/SimBus.h"
#include "sim/SimDevice.h"
#include "support/TestContext.h"
#include "tools/errorlog/ErrorLog.h"

#include <cstdlib>
#include <deque>

namespace {

// A scope whose error-log answers are the input's lines: the first answers
// "ERRLOG?", each further one an "ERRLOG:NEXT?". A line "*" makes the line
// before it the answer to every query from then on; after the last line the
// scope answers nothing at all.
class FuzzLogScope : public SimDevice {
public:
    explicit FuzzLogScope(const QByteArray& input)
        : SimDevice(QStringLiteral("scope"))
    {
        for (const QByteArray& line : input.split('\n')) {
            if (line == "*" && !Answers.empty()) {
                Forever = Answers.back();
                Repeat = true;
                break;
            }
            Answers.push_back(line);
        }
    }

    void Write(const QByteArray& message) override
    {
        if (!message.trimmed().endsWith('?'))
            return;
        if (!Answers.empty()) {
            QueueAnswer(Answers.front() + "\n");
            Answers.pop_front();
        } else if (Repeat) {
            QueueAnswer(Forever + "\n");
        }
    }

private:
    std::deque<QByteArray> Answers;
    QByteArray Forever;
    bool Repeat = false;
};

} // namespace

// The scope's error log as the viewer reads it: the quoted entries of the
// answers, ended by the scope, by a query left unanswered or by the bound.
FUZZ_TARGET(errlog)
{
    TestContext t;
    SimBus bus(t.Time);
    t.Ctx.Driver = &bus;
    bus.Attach(1, std::make_shared<FuzzLogScope>(input));
    t.Ctx.State.ScopeDevice = static_cast<int16_t>(bus.ibdev(0, 1, 0, Gpib::T1s, 1, 0));
    // The end mark "0..." counts on some models only.
    t.Ctx.State.ScopeName = input.size() % 2 ? QStringLiteral("TDS 300") : QStringLiteral("TDS 544A");
    ErrorLogViewer viewer(t.Ctx);
    try {
        viewer.ReadErrorLog();
    } catch (const ProgramEnded&) {
        return;
    }
    if (viewer.Entries().size() > ErrorLogViewer::MaxEntries || viewer.StatusText().isEmpty())
        abort();
    for (const QString& entry : viewer.Entries()) {
        if (entry.isEmpty() || entry.contains(QLatin1Char('"')))
            abort();
    }
    if (viewer.CommandsEnabled() != !viewer.Entries().isEmpty())
        abort();
}

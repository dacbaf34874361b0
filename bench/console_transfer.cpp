// The console's file transfers on the simulated station: an answer read
// into a file (ibrdf) and a file sent to a device (ibwrtf), 1 MB and 100 MB,
// through the console's own transfer code. A bulk data device at a free
// address produces and takes the bytes as they move, so the only memory a
// transfer may use is its own buffers.
// Goal: over 100 MB/s both ways; peak memory independent of the file size.

#include "app/Station.h"
#include "core/Context.h"
#include "core/ScriptedOperator.h"
#include "gpib/GpibDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimStation.h"
#include "tools/console/ConsoleBus.h"
#include "tools/console/ConsoleRunner.h"
#include "tools/console/ManualConsole.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

// Bench attaches the bulk device at this address and then looks for the console button that has
// the same number as its caption.
constexpr int DataAddress = 29;

// Answers "DATA?" with `Size` bytes made as they are read, and takes a
// written message piece by piece, counting it.
class BulkDevice : public SimDevice {
public:
    BulkDevice()
        : SimDevice(QStringLiteral("bulk data"))
    {
    }
    qint64 Size = 0;
    qint64 Taken = 0;

    // A whole message counts as a single piece that is also the last one, so both ways of writing
    // share the bookkeeping in Take.
    void Write(const QByteArray& message) override { Take(message, true); }
    bool TakesParts() const override { return true; }
    void WritePart(const QByteArray& part, bool end) override { Take(part, end); }
    bool HasOutput() const override { return Left > 0; }
    double OutputReadyAt() const override { return 0.0; }
    QByteArray TakeOutput(long maxBytes, bool* end) override
    {
        // Hands out at most maxBytes per call and sets end only with the piece that empties Left.
        // With Left at 10 and maxBytes at 4, the pieces are 4, 4 and 2 bytes, and only the third
        // sets end.
        const qint64 n = std::min<qint64>(Left, maxBytes);
        QByteArray piece(n, 'x');
        Left -= n;
        *end = Left == 0;
        return piece;
    }

private:
    // Only the first piece of a message is compared with "DATA?"; while Receiving is set, later
    // pieces are just counted, so file content that happens to hold that text cannot start an
    // answer. Each new message restarts Taken at the size of its first piece, so Taken covers the
    // latest message and not the sum of all passes.
    void Take(const QByteArray& bytes, bool end)
    {
        if (Receiving) {
            Taken += bytes.size();
        } else if (bytes.startsWith("DATA?")) {
            Left = Size;
        } else {
            Receiving = true;
            Taken = bytes.size();
        }
        if (end)
            Receiving = false;
    }
    // Bytes of the current answer still to be read: a query sets it to Size, TakeOutput lowers it,
    // and HasOutput is true while it is above zero.
    qint64 Left = 0;
    bool Receiving = false;
};

// Linux gives ru_maxrss in kilobytes as the highest value the process has reached so far. It never
// falls, so a difference of two calls shows only growth beyond all earlier peaks, including those
// of benchmarks that ran before.
long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Members are destroyed in reverse order, so Console goes before the Runner, Ctx and Op it works
// with, and Sim, which supplies the driver and the clock, goes after them. Keep that order when
// adding members.
struct Bench {
    std::unique_ptr<Station> Sim;
    std::shared_ptr<BulkDevice> Data = std::make_shared<BulkDevice>();
    ScriptedOperator Op;
    Context Ctx;
    ImmediateRunner Runner;
    std::unique_ptr<ManualConsole> Console;
    QTemporaryDir Folder;
    QString Error;

    Bench()
    {
        Sim = Station::OpenSimulated(QString(), 0.0, &Error);
        // Console stays null here, which is how both benchmarks notice the failure; Error goes
        // into their skip message.
        if (!Sim)
            return;
        Sim->Simulation()->SimulatedBus().Attach(DataAddress, Data);
        Ctx.Driver = Sim->Driver();
        Ctx.Time = Sim->Time();
        Ctx.Op = &Op;
        GpibInitBus(Ctx, 1);
        Console = std::make_unique<ManualConsole>(Ctx, Runner, nullptr);
        Console->Load(Folder.path());
        Console->Activate();
        // The button is found by its caption, so nothing here depends on which index holds which
        // address. If no caption matches, nothing is clicked, and the benchmarks' check of
        // SelectedAddress stops the run.
        for (int k = 0; k < ManualConsole::AddressButtonCount; ++k) {
            if (Console->AddressCaption(k) == QString::number(DataAddress))
                Console->ClickAddress(k);
        }
        // With both warnings marked as accepted and an affirmative fallback for other questions,
        // the timed loops have to script only the file name.
        Ctx.State.ConsoleStatics.IncomingWarningAccepted = true;
        Ctx.State.ConsoleStatics.OutgoingWarningAccepted = true;
        Op.Fallback = [](const ScriptedOperator::Call& call) {
            return ScriptedOperator::AffirmativeButton(call.Style);
        };
    }
    QString File() const { return Folder.filePath(QStringLiteral("bulk.dat")); }
};

void DeviceToFile(benchmark::State& state)
{
    Bench b;
    if (!b.Console || b.Ctx.State.SelectedAddress != DataAddress) {
        state.SkipWithError(("no simulated station: " + b.Error.toStdString()).c_str());
        return;
    }
    // The argument is in units of 2^20 bytes, so 100 becomes 104857600.
    b.Data->Size = state.range(0) << 20;
    const long before = PeakKilobytes();
    for (auto _ : state) {
        b.Console->ClickSendOnce();
        b.Op.AnswerDialog(b.File());
        b.Console->TypeText(QStringLiteral("DATA?"));
        b.Console->Send();
        if (QFile(b.File()).size() != b.Data->Size) {
            state.SkipWithError("the file did not get the whole answer");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * b.Data->Size);
    state.counters["peak_MB_growth"] = (PeakKilobytes() - before) / 1024.0;
    state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
    state.SetLabel("goal: over 100 MB/s, memory independent of size");
}

void FileToDevice(benchmark::State& state)
{
    Bench b;
    if (!b.Console || b.Ctx.State.SelectedAddress != DataAddress) {
        state.SkipWithError(("no simulated station: " + b.Error.toStdString()).c_str());
        return;
    }
    const qint64 size = state.range(0) << 20;
    {
        // The inner block closes the file, and so flushes it, before the console reads it. Writing
        // in 1 MB blocks keeps the preparation's own memory small whatever the file size.
        QFile file(b.File());
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'y');
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block);
    }
    // Taken after the file is written, so what the preparation used is already part of the
    // baseline.
    const long before = PeakKilobytes();
    for (auto _ : state) {
        b.Op.AnswerDialog(b.File());
        b.Console->SendFileToDevice();
        // Since Taken restarts with each message, this holds only if the whole file arrived as one
        // message.
        if (b.Data->Taken != size) {
            state.SkipWithError("the device did not get the whole file");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_MB_growth"] = (PeakKilobytes() - before) / 1024.0;
    state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
    state.SetLabel("goal: over 100 MB/s, memory independent of size");
}

} // namespace

// The 1 MB case is registered before the 100 MB case because the peak never falls: in the other
// order the large case could hide the growth of the small one.
BENCHMARK(DeviceToFile)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(FileToDevice)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

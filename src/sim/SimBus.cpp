#include "sim/SimBus.h"

#include "core/Clock.h"
#include "core/DurableWrite.h"
#include "sim/SimDevice.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

constexpr std::size_t MaxHandles = 1024;

// Largest piece ibrdf takes from a device per step.
constexpr long FileChunk = 64 * 1024;

} // namespace

struct SimBus::Impl {
    Impl(SimBus& bus, VirtualClock& clock)
        : Bus(bus)
        , Time(clock)
    {
    }

    using Handle = Gpib::DeviceSettings;

    SimBus& Bus;
    VirtualClock& Time;
    std::array<std::shared_ptr<SimDevice>, Gpib::MaxAddress + 1> Devices {};
    // Bytes written without EOI, per address, until a write ends the message.
    std::array<QByteArray, Gpib::MaxAddress + 1> Partial {};
    bool RemoteEnable = false;

    int Ok(int extra = 0, long count = 0) { return Bus.Ok(extra, count); }
    int Fail(int error, int extra = 0, long count = 0) { return Bus.Fail(error, extra, count); }

    bool AnyDevice() const
    {
        for (int a = 1; a <= Gpib::MaxAddress; ++a) {
            if (Devices[a])
                return true;
        }
        return false;
    }

    // Runs `use` on handle `ud` under the lock and returns its status; an
    // unknown handle fails with EDVR. Devices call back into the bus (e.g.
    // DeviceAt) from their handlers: the lock is the bus's recursive one.
    template <typename Use> int WithHandle(int ud, Use use)
    {
        std::lock_guard lock(Bus.Mutex);
        Handle* h = Bus.Find(ud);
        if (!h)
            return Fail(Gpib::EDVR);
        return use(*h);
    }

    SimDevice* At(int pad) const
    {
        return pad >= 1 && pad <= Gpib::MaxAddress ? Devices[pad].get() : nullptr;
    }

    // A device clear at `pad`: its unterminated write is lost.
    void ClearDevice(int pad)
    {
        if (pad >= 1)
            Partial[pad].clear();
        if (SimDevice* device = At(pad))
            device->DeviceClear();
    }

    // Addressing a device while REN is asserted puts it in remote.
    void Address(SimDevice& device)
    {
        if (RemoteEnable)
            device.SetRemote(true);
    }

    int Write(const Handle& h, const QByteArray& data)
    {
        SimDevice* device = At(h.Pad);
        if (!device)
            return Fail(Gpib::ENOL);
        Address(*device);
        if (device->TakesParts()) {
            device->WritePart(data, h.Eot != 0);
            return Ok(0, data.size());
        }
        QByteArray& pending = Partial[h.Pad];
        pending += data;
        if (h.Eot) {
            const QByteArray message = std::move(pending);
            pending.clear();
            device->Write(message);
        }
        return Ok(0, data.size());
    }

    // Waits (in virtual time) for the device's first answer, at most the
    // handle's time-out. False when the time-out ran out first.
    bool WaitForOutput(const Handle& h, SimDevice* device)
    {
        const double limit = Gpib::TimeoutSeconds(h.Tmo);
        const bool waitsForever = h.Tmo == Gpib::TNONE;
        if (device && device->HasOutput()) {
            const double wait = device->OutputReadyAt() - Time.Now();
            if (wait <= 0)
                return true;
            if (waitsForever || wait <= limit) {
                Time.Sleep(wait);
                return true;
            }
        }
        // Nothing will come. With no time-out a real bus would hang; the
        // simulated one gives up at once rather than freeze the station.
        if (!waitsForever)
            Time.Sleep(limit);
        return false;
    }

    int Read(const Handle& h, QByteArray& data, long maxBytes)
    {
        data.clear();
        SimDevice* device = At(h.Pad);
        if (device)
            Address(*device);
        if (maxBytes <= 0)
            return Ok();
        if (!WaitForOutput(h, device))
            return Fail(Gpib::EABO, Gpib::TIMO);
        bool end = false;
        data = device->TakeOutput(maxBytes, &end);
        return Ok(end ? Gpib::END : 0, data.size());
    }
};

SimBus::SimBus(VirtualClock& clock)
    : BusBackend(MaxHandles)
    , D(std::make_unique<Impl>(*this, clock))
{
}

SimBus::~SimBus() = default;

void SimBus::Attach(int address, std::shared_ptr<SimDevice> device)
{
    if (address < 1 || address > Gpib::MaxAddress)
        throw std::invalid_argument("a simulated device needs a primary address from 1 to 30");
    std::lock_guard lock(Mutex);
    if (device)
        device->AttachClock(&D->Time);
    D->Devices[address] = std::move(device);
    D->Partial[address].clear();
}

void SimBus::Detach(int address)
{
    if (address < 1 || address > Gpib::MaxAddress)
        return;
    std::lock_guard lock(Mutex);
    D->Devices[address].reset();
    D->Partial[address].clear();
}

std::shared_ptr<SimDevice> SimBus::DeviceAt(int address) const
{
    std::lock_guard lock(Mutex);
    if (address < 1 || address > Gpib::MaxAddress)
        return nullptr;
    return D->Devices[address];
}

VirtualClock& SimBus::Time() const
{
    return D->Time;
}

QString SimBus::Name() const
{
    return QStringLiteral("Simulated station");
}

void SimBus::SendIFC(int board)
{
    std::lock_guard lock(Mutex);
    if (board != 0) {
        D->Fail(Gpib::ENEB);
        return;
    }
    // Interface clear unaddresses everything; unterminated writes are lost.
    for (auto& pending : D->Partial)
        pending.clear();
    D->Ok();
}

int SimBus::ibsre(int board, int v)
{
    std::lock_guard lock(Mutex);
    if (board != 0)
        return D->Fail(Gpib::ENEB);
    D->RemoteEnable = v != 0;
    if (!D->RemoteEnable) {
        for (auto& device : D->Devices) {
            if (device)
                device->SetRemote(false);
        }
    }
    return D->Ok();
}

bool SimBus::ProbeListener(int pad, int, bool* listens)
{
    *listens = D->Devices[pad] != nullptr;
    return true;
}

int SimBus::ibpad(int ud, int pad)
{
    return D->WithHandle(ud, [&](Impl::Handle& h) {
        if (pad < 0 || pad > Gpib::MaxAddress)
            return D->Fail(Gpib::EARG);
        h.Pad = pad;
        return D->Ok();
    });
}

int SimBus::ibclr(int ud)
{
    return D->WithHandle(ud, [&](Impl::Handle& h) {
        if (!D->AnyDevice())
            return D->Fail(Gpib::EBUS);
        D->ClearDevice(h.Pad);
        return D->Ok();
    });
}

int SimBus::ibrsp(int ud, char* spr)
{
    return D->WithHandle(ud, [&](Impl::Handle& h) {
        if (!spr)
            return D->Fail(Gpib::EARG);
        SimDevice* device = D->At(h.Pad);
        if (!device) {
            // Nobody talks: the poll waits out the handle's time-out.
            D->Time.Sleep(Gpib::TimeoutSeconds(h.Tmo));
            return D->Fail(Gpib::EABO, Gpib::TIMO);
        }
        *spr = static_cast<char>(device->SerialPoll());
        return D->Ok(0, 1);
    });
}

int SimBus::ibwrt(int ud, const QByteArray& data)
{
    return D->WithHandle(ud, [&](Impl::Handle& h) { return D->Write(h, data); });
}

int SimBus::ibrd(int ud, QByteArray& data, long maxBytes)
{
    data.clear();
    return D->WithHandle(ud, [&](Impl::Handle& h) { return D->Read(h, data, maxBytes); });
}

int SimBus::ibwait(int ud, int mask)
{
    return D->WithHandle(ud, [&](Impl::Handle& h) {
        constexpr int allowed = Gpib::TIMO | Gpib::END | Gpib::RQS | Gpib::CMPL;
        if (mask & ~allowed)
            return D->Fail(Gpib::EARG);
        // Transfers are synchronous, so I/O is always complete.
        if (mask == 0 || (mask & Gpib::CMPL))
            return D->Ok();
        if (mask & Gpib::RQS) {
            SimDevice* device = D->At(h.Pad);
            auto requesting = [device] { return device && (device->PeekStatus() & 0x40); };
            if (requesting())
                return D->Ok(Gpib::RQS);
            if (!(mask & Gpib::TIMO) || h.Tmo == Gpib::TNONE)
                return D->Ok();
            D->Time.Sleep(Gpib::TimeoutSeconds(h.Tmo));
            // A device may have raised its request while time passed.
            if (requesting())
                return D->Ok(Gpib::RQS);
            return D->Ok(Gpib::TIMO);
        }
        return D->Ok();
    });
}

int SimBus::ibloc(int ud)
{
    return D->WithHandle(ud, [&](Impl::Handle& h) {
        if (!D->AnyDevice())
            return D->Fail(Gpib::EBUS);
        if (SimDevice* device = D->At(h.Pad))
            device->GoToLocal();
        return D->Ok();
    });
}

void SimBus::DevClear(int board, int16_t address)
{
    std::lock_guard lock(Mutex);
    if (board != 0) {
        D->Fail(Gpib::ENEB);
        return;
    }
    const int pad = address & 0xFF;
    if (address < 0 || pad > Gpib::MaxAddress) {
        D->Fail(Gpib::EARG);
        return;
    }
    if (!D->AnyDevice()) {
        D->Fail(Gpib::EBUS);
        return;
    }
    D->ClearDevice(pad);
    D->Ok();
}

int SimBus::ibwrtf(int ud, const QString& path)
{
    return D->WithHandle(ud, [&](Impl::Handle& h) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return D->Fail(Gpib::EFSO);
        // Piece by piece, EOI with the last byte only: the file is never
        // held whole.
        Impl::Handle piece = h;
        piece.Eot = 0;
        long total = 0;
        qint64 left = file.size();
        do {
            const QByteArray chunk = file.read(std::min<qint64>(left, FileChunk));
            if (file.error() != QFileDevice::NoError || (chunk.isEmpty() && left > 0))
                return D->Fail(Gpib::EFSO, 0, total);
            left -= chunk.size();
            const int status = D->Write(left > 0 ? piece : h, chunk);
            if (status & Gpib::ERR)
                return D->Fail(Status().iberr, 0, total);
            total += chunk.size();
        } while (left > 0);
        return D->Ok(0, total);
    });
}

int SimBus::ibrdf(int ud, const QString& path)
{
    return D->WithHandle(ud, [&](Impl::Handle& h) {
        // The file is replaced whole once the message has ended (or timed
        // out: what arrived is kept); a file error keeps the old one and,
        // as the libraries do, leaves the system's error number in ibcnt.
        DurableFile file(path);
        if (!file.Open().isEmpty())
            return D->Fail(Gpib::EFSO, 0, file.ErrorNumber());
        long total = 0;
        int ended = 0;
        for (;;) {
            QByteArray chunk;
            const int status = D->Read(h, chunk, FileChunk);
            if (!chunk.isEmpty() && !file.Write(chunk).isEmpty())
                return D->Fail(Gpib::EFSO, 0, file.ErrorNumber());
            total += chunk.size();
            if (status & (Gpib::ERR | Gpib::END)) {
                ended = status;
                break;
            }
        }
        if (!file.Commit().isEmpty())
            return D->Fail(Gpib::EFSO, 0, file.ErrorNumber());
        if (ended & Gpib::ERR)
            return D->Fail(Status().iberr, ended & Gpib::TIMO, total);
        return D->Ok(Gpib::END, total);
    });
}

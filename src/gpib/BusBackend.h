#pragma once

#include "gpib/BackendOpening.h"
#include "gpib/GpibDriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Gpib {
// The highest primary address on the bus.
constexpr int MaxAddress = 30;
} // namespace Gpib

// The status of each calling thread's last call on one backend: a failure on
// one thread never shows in another's status.
class ThreadStatus {
public:
    // A call that worked: ibcnt `count`; the thread's iberr stays as it was,
    // as the libraries leave it.
    int Ok(int extra = 0, long count = 0);
    int Fail(int error, int extra = 0, long count = 0);
    GpibStatus Get() const;
    void Set(const GpibStatus& status);
    void SetCount(long count);

private:
    mutable std::mutex Lock;
    std::map<std::thread::id, GpibStatus> ByThread;
};

// What every bus backend does alike, for a backend to build on: the table of
// device handles with ibdev's argument rules, the settings calls (ibask,
// ibtmo), the frame of the listener search and the status of each calling
// thread. `Handle` is what the backend keeps per device handle.
template <typename Handle> class BusBackend : public GpibDriver {
public:
    void FindLstn(
        int board, const std::vector<int16_t>& addresses, std::vector<int16_t>& result, int limit) override;
    int ibdev(int board, int pad, int sad, int tmo, int eot, int eos) override;
    int ibask(int ud, int option, int* value) override;
    int ibtmo(int ud, int tmo) override;
    // The file read whole and written in one call.
    int ibwrtf(int ud, const QString& path) override;
    GpibStatus Status() const override { return Last.Get(); }
    QString BusLost() const override
    {
        std::lock_guard lock(Mutex);
        return Dead;
    }

protected:
    // `maxHandles`: how many handles may be open at once; 0 for no limit.
    explicit BusBackend(std::size_t maxHandles = 0)
        : HandleLimit(maxHandles)
    {
    }

    // Whether a device listens at `pad` (and `sad`, 0 or 0x60-0x7E as the
    // search's entry has it), called with the lock held for each address but
    // the board's own. False when the search cannot go on, the status set.
    virtual bool ProbeListener(int pad, int sad, bool* listens) = 0;

    int Ok(int extra = 0, long count = 0) { return Last.Ok(extra, count); }
    int Fail(int error, int extra = 0, long count = 0) { return Last.Fail(error, extra, count); }
    // The bus gone for good, for the reason `why`: the call fails with ENEB,
    // and so does every later one (the backend checks Dead first). The first
    // reason stays; `backend` names it in the warning.
    int LoseBus(const char* backend, const QString& why)
    {
        if (Dead.isEmpty()) {
            Dead = why;
            // The device layer shows its own text for the code; this says
            // what happened to the adapter or gateway.
            qWarning("%s lost: %s", backend, qUtf8Printable(why));
        }
        return Fail(Gpib::ENEB);
    }
    // ibwait for a backend whose transfers finish inside its calls, so I/O
    // is always complete: only a wait for RQS waits. `poll(handle,
    // &requesting)` asks the device, with the lock held, every 50 ms until
    // it asks for service or the handle's time-out passes; it returns false
    // when the poll itself failed, the status set.
    template <typename Poll> int WaitForService(int ud, int mask, Poll poll);
    // The handle `ud`; null for one never opened (the call fails with EDVR).
    Handle* Find(int ud)
    {
        const auto it = Handles.find(ud);
        return it == Handles.end() ? nullptr : &it->second;
    }

    // Calls may come from several threads, and a backend's own parts call
    // back into it under the lock.
    mutable std::recursive_mutex Mutex;
    std::map<int, Handle> Handles;
    ThreadStatus Last;
    // Why the bus is gone; empty while it is usable.
    QString Dead;

private:
    std::size_t HandleLimit = 0;
    int NextHandle = 1;
};

template <typename Handle>
void BusBackend<Handle>::FindLstn(
    int board, const std::vector<int16_t>& addresses, std::vector<int16_t>& result, int limit)
{
    std::lock_guard lock(Mutex);
    result.clear();
    if (board != 0 || !BusLost().isEmpty()) {
        Fail(Gpib::ENEB);
        return;
    }
    if (limit <= 0) {
        Fail(Gpib::EARG);
        return;
    }
    int found = 0;
    int devices = 0;
    bool overflow = false;
    for (int16_t entry : addresses) {
        if (entry == Gpib::NOADDR)
            break;
        const int pad = entry & 0xFF;
        const int sad = (entry >> 8) & 0xFF;
        if (pad > Gpib::MaxAddress) {
            Fail(Gpib::EARG);
            return;
        }
        // The board itself listens at its own address 0.
        bool listens = pad == 0;
        if (!listens && !ProbeListener(pad, sad, &listens))
            return;
        if (!listens)
            continue;
        if (pad != 0)
            ++devices;
        if (found == limit) {
            overflow = true;
            continue;
        }
        result.push_back(entry);
        ++found;
    }
    if (overflow) {
        Fail(Gpib::ETAB, 0, found);
        return;
    }
    if (devices == 0) {
        Fail(Gpib::EBUS, 0, found);
        return;
    }
    Ok(0, found);
}

template <typename Handle>
int BusBackend<Handle>::ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    std::lock_guard lock(Mutex);
    if (board != 0) {
        Fail(Gpib::ENEB);
        return -1;
    }
    if (pad < 0 || pad > Gpib::MaxAddress || (sad != 0 && (sad < 0x60 || sad > 0x7E)) || tmo < 0
        || tmo > 17) {
        Fail(Gpib::EARG);
        return -1;
    }
    if (HandleLimit != 0 && Handles.size() >= HandleLimit) {
        Fail(Gpib::EDVR);
        return -1;
    }
    const int ud = NextHandle++;
    Handle h;
    h.Pad = pad;
    h.Sad = sad;
    h.Tmo = tmo;
    h.Eot = eot != 0 ? 1 : 0;
    h.Eos = eos;
    Handles[ud] = h;
    Ok();
    return ud;
}

template <typename Handle> int BusBackend<Handle>::ibask(int ud, int option, int* value)
{
    std::lock_guard lock(Mutex);
    const Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    if (!value || !h->Ask(option, value))
        return Fail(Gpib::EARG);
    return Ok();
}

template <typename Handle> int BusBackend<Handle>::ibtmo(int ud, int tmo)
{
    std::lock_guard lock(Mutex);
    Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    if (tmo < 0 || tmo > 17)
        return Fail(Gpib::EARG);
    h->Tmo = tmo;
    return Ok();
}

template <typename Handle> int BusBackend<Handle>::ibwrtf(int ud, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(Gpib::EFSO);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Fail(Gpib::EFSO);
    return ibwrt(ud, content);
}

template <typename Handle>
template <typename Poll>
int BusBackend<Handle>::WaitForService(int ud, int mask, Poll poll)
{
    std::unique_lock lock(Mutex);
    const Handle* h = Find(ud);
    if (!h)
        return Fail(Gpib::EDVR);
    constexpr int allowed = Gpib::TIMO | Gpib::END | Gpib::RQS | Gpib::CMPL;
    if (mask & ~allowed)
        return Fail(Gpib::EARG);
    if (!Dead.isEmpty())
        return Fail(Gpib::ENEB);
    if (mask == 0 || (mask & Gpib::CMPL) || !(mask & Gpib::RQS))
        return Ok();
    const int tmo = h->Tmo;
    const double limit = Gpib::TimeoutSeconds(tmo);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool requesting = false;
        if (!poll(*h, &requesting))
            return Last.Get().ibsta;
        if (requesting)
            return Ok(Gpib::RQS);
        if (!(mask & Gpib::TIMO) || tmo == Gpib::TNONE)
            return Ok();
        if (timer.elapsed() >= limit * 1000.0)
            return Ok(Gpib::TIMO);
        // Other threads may use the bus meanwhile.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lock.lock();
        h = Find(ud);
        if (!h)
            return Fail(Gpib::EDVR);
    }
}

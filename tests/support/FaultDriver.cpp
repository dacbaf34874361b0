/*
 * Stands between the code under test and a real or simulated driver. Each bus call first goes
 * through Intercept, which logs its name and decides whether a queued fault replaces it; if not,
 * the call is forwarded to the inner driver. Status then answers from the same side that handled
 * the last bus call. One mutex guards the log, the fault queues and that choice.
 */
#include "support/FaultDriver.h"

FaultDriver::FaultDriver(GpibDriver& inner)
    : Inner(inner)
{
}

void FaultDriver::FailCall(const QString& function, int iberr, int extraStatus, int skip)
{
    std::lock_guard lock(Mutex);
    // Faults for one function queue up in order, and a later one starts counting its skip only
    // once the earlier one has fired. With skip 2 and then skip 0, calls one and two pass, and
    // three and four fail. The name must match the literal used in the method, or the fault never
    // fires.
    Faults[function].push_back({ skip, { Gpib::ERR | Gpib::CMPL | extraStatus, iberr, 0 } });
}

std::vector<QString> FaultDriver::Calls() const
{
    std::lock_guard lock(Mutex);
    return Log;
}

int FaultDriver::CountOf(const QString& function) const
{
    std::lock_guard lock(Mutex);
    int n = 0;
    for (const auto& name : Log)
        n += name == function ? 1 : 0;
    return n;
}

void FaultDriver::ClearCalls()
{
    std::lock_guard lock(Mutex);
    Log.clear();
}

// The lock is released on return, so the inner driver is called without it.
bool FaultDriver::Intercept(const QString& function)
{
    std::lock_guard lock(Mutex);
    Log.push_back(function);
    auto it = Faults.find(function);
    if (it == Faults.end() || it->second.empty()) {
        // A forwarded call must drop the earlier fault, or Status would go on reporting it.
        Overridden = false;
        return false;
    }
    Fault& fault = it->second.front();
    if (fault.Skip > 0) {
        --fault.Skip;
        Overridden = false;
        return false;
    }
    // The result is copied out before the pop, since fault refers to the queue's front element.
    // Each fault fires once.
    Last = fault.Result;
    it->second.pop_front();
    Overridden = true;
    return true;
}

QString FaultDriver::Name() const
{
    return Inner.Name();
}

bool FaultDriver::IsSimulated() const
{
    return Inner.IsSimulated();
}

void FaultDriver::SendIFC(int board)
{
    if (!Intercept(QStringLiteral("SendIFC")))
        Inner.SendIFC(board);
}

int FaultDriver::ibsre(int board, int v)
{
    return Intercept(QStringLiteral("ibsre")) ? Last.ibsta : Inner.ibsre(board, v);
}

void FaultDriver::FindLstn(
    int board, const std::vector<int16_t>& addresses, std::vector<int16_t>& result, int limit)
{
    // A failed search reports no listeners, so nothing left in result by the caller can pass for a
    // find.
    if (Intercept(QStringLiteral("FindLstn")))
        result.clear();
    else
        Inner.FindLstn(board, addresses, result, limit);
}

int FaultDriver::ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    // ibdev returns a device handle and not a status, so its failure is -1; the error itself is
    // read through Status.
    return Intercept(QStringLiteral("ibdev")) ? -1 : Inner.ibdev(board, pad, sad, tmo, eot, eos);
}

int FaultDriver::ibpad(int ud, int pad)
{
    return Intercept(QStringLiteral("ibpad")) ? Last.ibsta : Inner.ibpad(ud, pad);
}

int FaultDriver::ibclr(int ud)
{
    return Intercept(QStringLiteral("ibclr")) ? Last.ibsta : Inner.ibclr(ud);
}

int FaultDriver::ibrsp(int ud, char* spr)
{
    return Intercept(QStringLiteral("ibrsp")) ? Last.ibsta : Inner.ibrsp(ud, spr);
}

int FaultDriver::ibwrt(int ud, const QByteArray& data)
{
    return Intercept(QStringLiteral("ibwrt")) ? Last.ibsta : Inner.ibwrt(ud, data);
}

int FaultDriver::ibrd(int ud, QByteArray& data, long maxBytes)
{
    if (Intercept(QStringLiteral("ibrd"))) {
        data.clear();
        return Last.ibsta;
    }
    return Inner.ibrd(ud, data, maxBytes);
}

int FaultDriver::ibask(int ud, int option, int* value)
{
    // On a fault, value is left as the caller set it.
    return Intercept(QStringLiteral("ibask")) ? Last.ibsta : Inner.ibask(ud, option, value);
}

int FaultDriver::ibtmo(int ud, int tmo)
{
    return Intercept(QStringLiteral("ibtmo")) ? Last.ibsta : Inner.ibtmo(ud, tmo);
}

int FaultDriver::ibwait(int ud, int mask)
{
    return Intercept(QStringLiteral("ibwait")) ? Last.ibsta : Inner.ibwait(ud, mask);
}

int FaultDriver::ibloc(int ud)
{
    return Intercept(QStringLiteral("ibloc")) ? Last.ibsta : Inner.ibloc(ud);
}

void FaultDriver::DevClear(int board, int16_t address)
{
    if (!Intercept(QStringLiteral("DevClear")))
        Inner.DevClear(board, address);
}

int FaultDriver::ibwrtf(int ud, const QString& path)
{
    return Intercept(QStringLiteral("ibwrtf")) ? Last.ibsta : Inner.ibwrtf(ud, path);
}

int FaultDriver::ibrdf(int ud, const QString& path)
{
    return Intercept(QStringLiteral("ibrdf")) ? Last.ibsta : Inner.ibrdf(ud, path);
}

GpibStatus FaultDriver::Status() const
{
    std::lock_guard lock(Mutex);
    return Overridden ? Last : Inner.Status();
}

/*
 * Keeps the last call's status per thread in one locked map, keyed by thread id.
 */
#include "gpib/BusBackend.h"

int ThreadStatus::Ok(int extra, long count)
{
    std::lock_guard lock(Lock);
    GpibStatus& mine = ByThread[std::this_thread::get_id()];
    // The old iberr is read before the assignment overwrites the entry; a thread's first call
    // starts from a default status.
    mine = { Gpib::CMPL | extra, mine.iberr, count };
    return mine.ibsta;
}

int ThreadStatus::Fail(int error, int extra, long count)
{
    std::lock_guard lock(Lock);
    GpibStatus& mine = ByThread[std::this_thread::get_id()];
    mine = { Gpib::ERR | Gpib::CMPL | extra, error, count };
    return mine.ibsta;
}

GpibStatus ThreadStatus::Get() const
{
    std::lock_guard lock(Lock);
    const auto it = ByThread.find(std::this_thread::get_id());
    // Looking up with find() adds no entry for a thread that has made no call.
    return it == ByThread.end() ? GpibStatus {} : it->second;
}

void ThreadStatus::Set(const GpibStatus& status)
{
    std::lock_guard lock(Lock);
    ByThread[std::this_thread::get_id()] = status;
}

void ThreadStatus::SetCount(long count)
{
    std::lock_guard lock(Lock);
    ByThread[std::this_thread::get_id()].ibcnt = count;
}

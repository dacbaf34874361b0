// A GPIB driver library for tests: exports the C functions of linux-gpib
// (default) or of NI-488.2 for Linux (TESTLIB_NI) and serves them from a
// simulated bus with two identification devices. The TestGpib_* functions
// let a test steer it.

#include "core/Clock.h"
#include "gpib/GpibDriver.h"
#include "gpib/drivers/GpibLibraryApi.h"
#include "sim/SimBus.h"
#include "support/TestDevices.h"

#include <QString>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

// C linkage keeps each function under its plain name, so it can be looked up by name, and default
// visibility keeps it exported even from a library built with hidden symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The simulated installation that the exports work on. Bus is constructed from Clock, and members
// are built in declaration order, so Clock must stay declared before it.
struct Station {
    VirtualClock Clock;
    SimBus Bus { Clock };
    int BoardError = -1; // iberr ibfind("gpib0") fails with; -1: the board is fine
    // Reported as the count of the failing ibfind; it has no effect while BoardError is negative.
    long BoardErrno = 0;
    int BoardIndex = 0; // the board the bus is installed as: gpibN

    Station()
    {
        Bus.Attach(5, std::make_shared<IdDevice>("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e"));
        Bus.Attach(9, std::make_shared<IdDevice>("ID SONY/TEK,SG5030,V1.0"));
    }
};

// Guards Current and Last. It is not recursive, so code that already runs under it, such as a
// callback given to Run, must not call Run or an export that locks again.
std::mutex Lock;
std::unique_ptr<Station> Current;

struct ThreadStatus {
    int Sta = 0;
    int Err = 0;
    long Cnt = 0;
};
// Each thread has its own copy, so the ThreadIb functions read it without taking Lock.
thread_local ThreadStatus Mine;
ThreadStatus Last; // the process-wide status: whichever thread called last

// Call with Lock held. The station is made on first use, so a test need not reset first; the
// reference is good only until TestGpib_Reset replaces the station.
Station& S()
{
    if (!Current)
        Current = std::make_unique<Station>();
    return *Current;
}

// Runs a bus call and keeps its status as the calling thread's own.
template <typename F> auto Run(F&& f)
{
    // Held over both the call and the reading of its status: otherwise another thread's call could
    // replace the bus status in between, and Mine would describe the wrong call.
    std::lock_guard guard(Lock);
    auto result = f(S().Bus);
    const GpibStatus s = S().Bus.Status();
    Mine = { s.ibsta, s.iberr, s.ibcnt };
    Last = Mine;
    return result;
}

// For bus calls without a result. Run stores what the callback returns in a variable, which cannot
// be void, so the wrapper returns a dummy 0.
template <typename F> void RunVoid(F&& f)
{
    Run([&](SimBus& bus) {
        f(bus);
        return 0;
    });
}

// Reads into a byte array under Lock, then copies exactly the bytes received to the caller. No
// terminator is added, and after an empty read `buf` is left untouched.
void ReadInto(int ud, void* buf, long count, int& status)
{
    QByteArray data;
    status = Run([&](SimBus& bus) { return bus.ibrd(ud, data, count); });
    if (!data.isEmpty())
        std::memcpy(buf, data.constData(), static_cast<size_t>(data.size()));
}

// The bus's own board number for the library's `board`: any other board
// index is no board, which the bus refuses.
int OnBus(int board)
{
    // With BoardIndex 1, board 1 becomes 0 and board 0 becomes -1. This reads the station, so it
    // has to be called under Lock, as it is inside the callbacks of Run.
    return board == S().BoardIndex ? 0 : -1;
}

// Converts between the C interface's unsigned address lists and the bus's signed vectors. `list`
// must end with 0xFFFF, which is the only thing that stops the loop.
void Find(int board, const uint16_t* list, uint16_t* result, long limit)
{
    std::vector<int16_t> addresses;
    for (const uint16_t* p = list; *p != 0xFFFF; ++p)
        addresses.push_back(static_cast<int16_t>(*p));
    // The loop stops before the caller's terminator, so the bus's own end mark is added here.
    addresses.push_back(Gpib::NOADDR);
    std::vector<int16_t> found;
    RunVoid([&](SimBus& bus) { bus.FindLstn(OnBus(board), addresses, found, static_cast<int>(limit)); });
    for (size_t i = 0; i < found.size(); ++i)
        result[i] = static_cast<uint16_t>(found[i]);
}

// Answers without a bus call, so it takes Lock and sets both statuses itself instead of using Run.
// The name is compared first: with BoardIndex 1, "gpib0" gives EDVR with ENODEV as the count, and
// a board error set by a test shows only for "gpib1".
int FindBoard(const char* name)
{
    std::lock_guard guard(Lock);
    const std::string installed = "gpib" + std::to_string(S().BoardIndex);
    if (installed != name) {
        Mine = { Gpib::ERR, Gpib::EDVR, ENODEV };
        Last = Mine;
        return -1;
    }
    if (S().BoardError >= 0) {
        Mine = { Gpib::ERR, S().BoardError, S().BoardErrno };
        Last = Mine;
        return -1;
    }
    Mine = { Gpib::CMPL, 0, 0 };
    Last = Mine;
    // A fixed handle, not one the bus gave out.
    return 100;
}

} // namespace

// Steering for the tests.
EXPORT void TestGpib_Reset()
{
    std::lock_guard guard(Lock);
    // Devices, clock, board error and board index all return to their defaults. Mine and Last are
    // not part of the station and keep the status of the last call.
    Current = std::make_unique<Station>();
}

// Any value from 0 up makes FindBoard fail with it; a negative one makes the board fine again.
// Only FindBoard looks at this, so other calls go on as before.
EXPORT void TestGpib_SetBoardError(int iberr, long errnoValue)
{
    std::lock_guard guard(Lock);
    S().BoardError = iberr;
    S().BoardErrno = errnoValue;
}

// Moves the name FindBoard accepts and the number OnBus accepts together; on the simulated bus the
// board stays 0.
EXPORT void TestGpib_SetBoardIndex(int board)
{
    std::lock_guard guard(Lock);
    S().BoardIndex = board;
}

// Time on the virtual clock the bus was built with, for tests that check how long a call took
// there.
EXPORT double TestGpib_Now()
{
    std::lock_guard guard(Lock);
    return S().Clock.Now();
}

// Devices are attached only when a station is constructed, so a detached one comes back with
// TestGpib_Reset.
EXPORT void TestGpib_Detach(int address)
{
    std::lock_guard guard(Lock);
    S().Bus.Detach(address);
}

// Globals a careless caller might read; they never hold a real status.
extern "C" {
__attribute__((visibility("default"))) int ibsta = 0x8000;
__attribute__((visibility("default"))) int iberr = 20;
__attribute__((visibility("default"))) int ibcnt = -1;
__attribute__((visibility("default"))) long ibcntl = -1;
}

// Returns nothing, so a caller learns the outcome from the status functions, which Run has
// updated.
EXPORT void SendIFC(int board)
{
    RunVoid([&](SimBus& bus) { bus.SendIFC(OnBus(board)); });
}

EXPORT void DevClear(int board, uint16_t address)
{
    RunVoid([&](SimBus& bus) { bus.DevClear(OnBus(board), static_cast<int16_t>(address)); });
}

EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    // Only the board number is translated. The handle is the bus's own, so later calls pass it on
    // unchanged.
    return Run([&](SimBus& bus) { return bus.ibdev(OnBus(board), pad, sad, tmo, eot, eos); });
}

EXPORT int ibfind(const char* name)
{
    return FindBoard(name);
}

#ifndef TESTLIB_NI

// The two families differ in return and count types, int and long here against unsigned int and
// size_t below, so the wrappers are written out for each over the same helpers.
EXPORT int ibsre(int board, int v)
{
    return Run([&](SimBus& bus) { return bus.ibsre(OnBus(board), v); });
}
EXPORT void FindLstn(int board, const uint16_t* list, uint16_t* result, int limit)
{
    Find(board, list, result, limit);
}
EXPORT int ibpad(int ud, int pad)
{
    return Run([&](SimBus& bus) { return bus.ibpad(ud, pad); });
}
EXPORT int ibclr(int ud)
{
    return Run([&](SimBus& bus) { return bus.ibclr(ud); });
}
EXPORT int ibrsp(int ud, char* spr)
{
    return Run([&](SimBus& bus) { return bus.ibrsp(ud, spr); });
}
EXPORT int ibwrt(int ud, const void* buf, long count)
{
    // The length is given explicitly, so zero bytes inside the data are sent too.
    const QByteArray data(static_cast<const char*>(buf), count);
    return Run([&](SimBus& bus) { return bus.ibwrt(ud, data); });
}
EXPORT int ibrd(int ud, void* buf, long count)
{
    int status = 0;
    ReadInto(ud, buf, count, status);
    return status;
}
EXPORT int ibask(int ud, int option, int* value)
{
    return Run([&](SimBus& bus) { return bus.ibask(ud, option, value); });
}
EXPORT int ibtmo(int ud, int tmo)
{
    return Run([&](SimBus& bus) { return bus.ibtmo(ud, tmo); });
}
EXPORT int ibconfig(int ud, int option, int value)
{
    // ibtmo is called outside Run because it takes Lock itself; from inside a callback it would
    // lock the mutex twice.
    return option == 3 ? ibtmo(ud, value) : Run([&](SimBus&) { return Gpib::ERR; });
}
EXPORT int ibwait(int ud, int mask)
{
    return Run([&](SimBus& bus) { return bus.ibwait(ud, mask); });
}
EXPORT int ibloc(int ud)
{
    return Run([&](SimBus& bus) { return bus.ibloc(ud); });
}
EXPORT int ibwrtf(int ud, const char* path)
{
    const QString name = QString::fromLocal8Bit(path);
    return Run([&](SimBus& bus) { return bus.ibwrtf(ud, name); });
}
EXPORT int ibrdf(int ud, const char* path)
{
    const QString name = QString::fromLocal8Bit(path);
    return Run([&](SimBus& bus) { return bus.ibrdf(ud, name); });
}
EXPORT int ThreadIbsta()
{
    return Mine.Sta;
}
EXPORT int ThreadIberr()
{
    return Mine.Err;
}
EXPORT int ThreadIbcnt()
{
    return static_cast<int>(Mine.Cnt);
}
EXPORT long ThreadIbcntl()
{
    return Mine.Cnt;
}
EXPORT const char* gpib_error_string(int)
{
    return "test library error";
}

#else

EXPORT unsigned int ibsre(int board, int v)
{
    return Run([&](SimBus& bus) { return bus.ibsre(OnBus(board), v); });
}
EXPORT void FindLstn(int board, const uint16_t* list, uint16_t* result, size_t limit)
{
    Find(board, list, result, static_cast<long>(limit));
}
EXPORT unsigned int ibpad(int ud, int pad)
{
    return Run([&](SimBus& bus) { return bus.ibpad(ud, pad); });
}
EXPORT unsigned int ibclr(int ud)
{
    return Run([&](SimBus& bus) { return bus.ibclr(ud); });
}
EXPORT unsigned int ibrsp(int ud, char* spr)
{
    return Run([&](SimBus& bus) { return bus.ibrsp(ud, spr); });
}
EXPORT unsigned int ibwrt(int ud, const void* buf, size_t count)
{
    const QByteArray data(static_cast<const char*>(buf), static_cast<qsizetype>(count));
    return Run([&](SimBus& bus) { return bus.ibwrt(ud, data); });
}
EXPORT unsigned int ibrd(int ud, void* buf, size_t count)
{
    int status = 0;
    ReadInto(ud, buf, static_cast<long>(count), status);
    return static_cast<unsigned int>(status);
}
EXPORT unsigned int ibask(int ud, int option, int* value)
{
    return Run([&](SimBus& bus) { return bus.ibask(ud, option, value); });
}
// No ibtmo here: the backend must set time-outs through ibconfig.
EXPORT unsigned int ibconfig(int ud, int option, int value)
{
    // Any other option becomes a time-out call on handle -1, so the status kept is the bus's
    // answer for that handle. The bus is called directly, within one Run.
    return Run([&](SimBus& bus) { return option == 3 ? bus.ibtmo(ud, value) : bus.ibtmo(-1, 0); });
}
EXPORT unsigned int ibwait(int ud, int mask)
{
    return Run([&](SimBus& bus) { return bus.ibwait(ud, mask); });
}
EXPORT unsigned int ibloc(int ud)
{
    return Run([&](SimBus& bus) { return bus.ibloc(ud); });
}
EXPORT unsigned int ibwrtf(int ud, const char* path)
{
    const QString name = QString::fromLocal8Bit(path);
    return Run([&](SimBus& bus) { return bus.ibwrtf(ud, name); });
}
EXPORT unsigned int ibrdf(int ud, const char* path)
{
    const QString name = QString::fromLocal8Bit(path);
    return Run([&](SimBus& bus) { return bus.ibrdf(ud, name); });
}
EXPORT unsigned int ThreadIbsta()
{
    return static_cast<unsigned int>(Mine.Sta);
}
EXPORT unsigned int ThreadIberr()
{
    return static_cast<unsigned int>(Mine.Err);
}
EXPORT unsigned long ThreadIbcnt()
{
    return static_cast<unsigned long>(Mine.Cnt);
}
// The process-wide status: a backend that reads these gets another thread's
// result.
EXPORT unsigned int Ibsta()
{
    std::lock_guard guard(Lock);
    // Every thread that makes a call writes Last, unlike Mine, so reading it needs Lock.
    return static_cast<unsigned int>(Last.Sta);
}
EXPORT unsigned int Iberr()
{
    std::lock_guard guard(Lock);
    return static_cast<unsigned int>(Last.Err);
}
EXPORT unsigned long Ibcnt()
{
    std::lock_guard guard(Lock);
    return static_cast<unsigned long>(Last.Cnt);
}

#endif

// Every export has exactly the type the backend declares for its family, so
// a call through the backend's pointers is well defined.
#ifndef TESTLIB_NI
#define TESTLIB_FAMILY Linux
#else
#define TESTLIB_FAMILY Ni
#endif
// Compares whole function types, so a differing parameter, count or return type stops the build
// with the function's name in the message.
#define CHECK_EXPORT(name)                                                                                   \
    static_assert(std::is_same_v<decltype(::name), GpibLibraryApi::TESTLIB_FAMILY::name>,                    \
        #name " differs from the backend's declaration")
CHECK_EXPORT(SendIFC);
CHECK_EXPORT(ibsre);
CHECK_EXPORT(FindLstn);
CHECK_EXPORT(ibdev);
CHECK_EXPORT(ibpad);
CHECK_EXPORT(ibclr);
CHECK_EXPORT(ibrsp);
CHECK_EXPORT(ibwrt);
CHECK_EXPORT(ibrd);
CHECK_EXPORT(ibask);
CHECK_EXPORT(ibconfig);
CHECK_EXPORT(ibwait);
CHECK_EXPORT(ibloc);
CHECK_EXPORT(DevClear);
CHECK_EXPORT(ibwrtf);
CHECK_EXPORT(ibrdf);
CHECK_EXPORT(ibfind);
CHECK_EXPORT(ThreadIbsta);
CHECK_EXPORT(ThreadIberr);
CHECK_EXPORT(ThreadIbcnt);
#ifndef TESTLIB_NI
// These two are defined only in the linux-gpib branch.
CHECK_EXPORT(ibtmo);
CHECK_EXPORT(ThreadIbcntl);
#else
CHECK_EXPORT(Ibsta);
CHECK_EXPORT(Iberr);
CHECK_EXPORT(Ibcnt);
#endif

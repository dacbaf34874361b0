#pragma once

#include <cstddef>
#include <cstdint>

// Our own declarations of the C functions the native backend calls, as
// function types, one set per driver family. They follow the published
// interfaces: calling through a pointer of another type is undefined
// behaviour even where the registers happen to agree. The test libraries
// check their exports against these at compile time.
namespace GpibLibraryApi {

using Addr4882 = std::uint16_t;

// linux-gpib: int status results, long counts, an int FindLstn limit.
struct Linux {
    using SendIFC = void(int);
    using ibsre = int(int, int);
    using FindLstn = void(int, const Addr4882*, Addr4882*, int);
    using ibdev = int(int, int, int, int, int, int);
    using ibpad = int(int, int);
    using ibclr = int(int);
    using ibrsp = int(int, char*);
    using ibwrt = int(int, const void*, long);
    using ibrd = int(int, void*, long);
    using ibask = int(int, int, int*);
    using ibtmo = int(int, int);
    using ibconfig = int(int, int, int);
    using ibwait = int(int, int);
    using ibloc = int(int);
    using DevClear = void(int, Addr4882);
    using ibwrtf = int(int, const char*);
    using ibrdf = int(int, const char*);
    using ibfind = int(const char*);
    using ThreadIbsta = int();
    using ThreadIberr = int();
    using ThreadIbcnt = int();
    using ThreadIbcntl = long();
};

// NI-488.2 for Linux: an unsigned int status word and error code, size_t
// counts and FindLstn limit, an unsigned long count.
struct Ni {
    using SendIFC = void(int);
    using ibsre = unsigned int(int, int);
    using FindLstn = void(int, const Addr4882*, Addr4882*, std::size_t);
    using ibdev = int(int, int, int, int, int, int);
    using ibpad = unsigned int(int, int);
    using ibclr = unsigned int(int);
    using ibrsp = unsigned int(int, char*);
    using ibwrt = unsigned int(int, const void*, std::size_t);
    using ibrd = unsigned int(int, void*, std::size_t);
    using ibask = unsigned int(int, int, int*);
    using ibconfig = unsigned int(int, int, int);
    using ibwait = unsigned int(int, int);
    using ibloc = unsigned int(int);
    using DevClear = void(int, Addr4882);
    using ibwrtf = unsigned int(int, const char*);
    using ibrdf = unsigned int(int, const char*);
    using ibfind = int(const char*);
    // The calling thread's status. Ibsta(), Iberr() and Ibcnt() are the
    // process-wide values, which another thread's call overwrites.
    using ThreadIbsta = unsigned int();
    using ThreadIberr = unsigned int();
    using ThreadIbcnt = unsigned long();
    using Ibsta = unsigned int();
    using Iberr = unsigned int();
    using Ibcnt = unsigned long();
};

} // namespace GpibLibraryApi

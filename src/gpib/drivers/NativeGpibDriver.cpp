/*
 * Loads a linux-gpib or NI-488.2 shared library at run time and forwards GPIB calls to it through
 * typed function pointers. Load is the path that all opening functions share: it opens the
 * library, settles the family, binds the exports into one of two tables and tries the board before
 * a driver object exists. Later calls mostly go through Api::Do, which runs one generic lambda on
 * the loaded family's table; ibtmo and Status branch by hand because the members they use differ.
 * Transfer counts are not returned by the calls, so Status must be asked on the same thread
 * directly afterwards.
 */
#include "gpib/drivers/NativeGpibDriver.h"

#include "gpib/GpibErrors.h"
#include "gpib/drivers/GpibLibraryApi.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>

// The two families differ in the width of counts and limits and in the type
// of the status word, which matters for the calling convention; each table
// holds pointers of exactly the published types (GpibLibraryApi.h).
namespace {

using Addr4882 = GpibLibraryApi::Addr4882;
// Terminator of an address list in the libraries' own address type; FindLstn translates
// Gpib::NOADDR to it.
constexpr Addr4882 NoAddr = 0xFFFF;
constexpr int IbcTMO = 0x0003; // ibconfig option: time-out code

// Pointers stay null until Load binds them. In a driver that was opened, the required ones are
// set, but ibfind may still be null, and ibconfig is bound for NI-488.2 only, so a lambda given to
// Do must not call it. Count and Limit are kept as aliases so that such a lambda can cast to the
// width its table expects.
template <typename Api, typename Count, typename Limit> struct Table {
    using CountType = Count;
    using LimitType = Limit;
    typename Api::SendIFC* SendIFC = nullptr;
    typename Api::ibsre* ibsre = nullptr;
    typename Api::FindLstn* FindLstn = nullptr;
    typename Api::ibdev* ibdev = nullptr;
    typename Api::ibpad* ibpad = nullptr;
    typename Api::ibclr* ibclr = nullptr;
    typename Api::ibrsp* ibrsp = nullptr;
    typename Api::ibwrt* ibwrt = nullptr;
    typename Api::ibrd* ibrd = nullptr;
    typename Api::ibask* ibask = nullptr;
    typename Api::ibconfig* ibconfig = nullptr; // NI-488.2 sets time-outs here
    typename Api::ibwait* ibwait = nullptr;
    typename Api::ibloc* ibloc = nullptr;
    typename Api::DevClear* DevClear = nullptr;
    typename Api::ibwrtf* ibwrtf = nullptr;
    typename Api::ibrdf* ibrdf = nullptr;
    typename Api::ibfind* ibfind = nullptr;
    // Per-thread status of the calling thread's last call.
    typename Api::ThreadIbsta* Sta_ = nullptr;
    typename Api::ThreadIberr* Err_ = nullptr;
    typename Api::ThreadIbcnt* Cnt_ = nullptr;
};

// Counts are long and limits int here, while NiTable uses size_t for both. Cntl_ is optional and
// must be tested before each call, as Load and Status do.
struct LinuxTable : Table<GpibLibraryApi::Linux, long, int> {
    GpibLibraryApi::Linux::ibtmo* ibtmo = nullptr; // linux-gpib sets time-outs here
    // The full count, and errno after EDVR.
    GpibLibraryApi::Linux::ThreadIbcntl* Cntl_ = nullptr;
};
struct NiTable : Table<GpibLibraryApi::Ni, size_t, size_t> { };

// Gathers the names of all missing required functions instead of stopping at the first, so that
// one message can list them together. The handle is only borrowed: Load or the finished driver
// closes it.
class Binder {
public:
    explicit Binder(void* handle)
        : Handle(handle)
    {
    }

    // P is deduced from the table field, so the cast takes the signature from there. dlsym knows
    // nothing of types, and a field declared with the wrong signature would bind without complaint
    // and fail only when called. An absent optional function leaves null and adds nothing to
    // Missing.
    template <typename P> bool Bind(P& pointer, const char* name, bool required = true)
    {
        pointer = reinterpret_cast<P>(dlsym(Handle, name));
        if (!pointer && required)
            Missing << QString::fromLatin1(name);
        return pointer != nullptr;
    }

    bool Has(const char* name) const { return dlsym(Handle, name) != nullptr; }

    QStringList Missing;

private:
    void* Handle;
};

// Binds what both families export under the same name; Load adds the time-out and status functions
// per family. A null ibfind is accepted, and Load then skips its trial of the board.
template <typename T> void BindCommon(Binder& b, T& t)
{
    b.Bind(t.SendIFC, "SendIFC");
    b.Bind(t.ibsre, "ibsre");
    b.Bind(t.FindLstn, "FindLstn");
    b.Bind(t.ibdev, "ibdev");
    b.Bind(t.ibpad, "ibpad");
    b.Bind(t.ibclr, "ibclr");
    b.Bind(t.ibrsp, "ibrsp");
    b.Bind(t.ibwrt, "ibwrt");
    b.Bind(t.ibrd, "ibrd");
    b.Bind(t.ibask, "ibask");
    b.Bind(t.ibwait, "ibwait");
    b.Bind(t.ibloc, "ibloc");
    b.Bind(t.DevClear, "DevClear");
    b.Bind(t.ibwrtf, "ibwrtf");
    b.Bind(t.ibrdf, "ibrdf");
    b.Bind(t.ibfind, "ibfind", false);
}

QString FlavourName(NativeGpibDriver::Flavour flavour)
{
    return flavour == NativeGpibDriver::Flavour::LinuxGpib ? QStringLiteral("linux-gpib")
                                                           : QStringLiteral("NI-488.2");
}

} // namespace

// Only the table named by Family is filled; the other keeps its null pointers. Do compiles its
// lambda for both tables and joins the results with a conditional expression, so both must yield a
// common type. That is why most callers cast the status word to int, and why a member found in
// only one table cannot be used through Do.
struct NativeGpibDriver::Api {
    Flavour Family = Flavour::LinuxGpib;
    LinuxTable L;
    NiTable N;

    // Runs `f` on the table of the loaded family.
    template <typename F> auto Do(F&& f) const { return Family == Flavour::LinuxGpib ? f(L) : f(N); }
};

NativeGpibDriver::NativeGpibDriver(void* handle, std::unique_ptr<Api> api, QString path, int board)
    : Handle(handle)
    , Fn(std::move(api))
    , Path(std::move(path))
    , BoardIndex(board)
{
}

// Closing the library leaves the pointers in Fn dangling, which is harmless here because
// destroying the tables calls none of them. The destructor has to be defined after Api, since the
// header only declares that type and unique_ptr needs it complete to delete it.
NativeGpibDriver::~NativeGpibDriver()
{
    if (Handle)
        dlclose(Handle);
}

QStringList NativeGpibDriver::LibraryNames(Flavour flavour)
{
    if (flavour == Flavour::LinuxGpib)
        return { QStringLiteral("libgpib.so.0") };
    return { QStringLiteral("libni4882.so"), QStringLiteral("libni4882.so.1"),
        QStringLiteral("libgpibapi.so") };
}

// The wanted family is imposed on Load rather than told from the exports. Each failure is kept, so
// the final error has one entry per library name tried.
NativeGpibDriver::LoadResult NativeGpibDriver::Open(Flavour flavour, int board)
{
    QStringList errors;
    for (const QString& name : LibraryNames(flavour)) {
        LoadResult result = Load(name, &flavour, board);
        if (result.Driver)
            return result;
        errors << result.Error;
    }
    // The family name is filled in before the collected errors are appended, so a percent sign in
    // a path or loader message is not taken for a placeholder.
    return { nullptr,
        QStringLiteral("No %1 driver could be used.\n").arg(FlavourName(flavour))
            + errors.join(QLatin1Char('\n')) };
}

QStringList NativeGpibDriver::AllLibraryNames()
{
    return LibraryNames(Flavour::LinuxGpib) + LibraryNames(Flavour::Ni);
}

NativeGpibDriver::LoadResult NativeGpibDriver::OpenAny()
{
    return OpenFirst(AllLibraryNames());
}

// Passing no family makes Load decide for each library by its exports, whatever the file is
// called. The board is left at Load's default, gpib0.
NativeGpibDriver::LoadResult NativeGpibDriver::OpenFirst(const QStringList& libraries)
{
    QStringList errors;
    for (const QString& name : libraries) {
        LoadResult result = Load(name, nullptr);
        if (result.Driver)
            return result;
        errors << result.Error;
    }
    return { nullptr,
        QStringLiteral("No GPIB driver library could be used.\n") + errors.join(QLatin1Char('\n')) };
}

NativeGpibDriver::LoadResult NativeGpibDriver::OpenLibrary(const QString& path, int board)
{
    return Load(path, nullptr, board);
}

// Null `flavour` means the family is told from the exports. A result holds either a driver with an
// empty error or a null driver with the reason; a half-bound library is never handed out.
NativeGpibDriver::LoadResult NativeGpibDriver::Load(const QString& path, const Flavour* flavour, int board)
{
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a measurement.
    // RTLD_LOCAL keeps the exports out of the global scope, which matters because the two families
    // share function names.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return { nullptr,
            QStringLiteral("%1: cannot be loaded: %2")
                .arg(path, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown reason")) };
    }
    // From here until the driver is constructed nothing else owns the handle, so each failing
    // return has to go through this lambda or the library stays loaded.
    auto fail = [&](const QString& text) {
        dlclose(handle);
        return LoadResult { nullptr, text };
    };

    auto api = std::make_unique<Api>();
    Binder b(handle);
    // Only linux-gpib has its own error-text function.
    api->Family = flavour ? *flavour : (b.Has("gpib_error_string") ? Flavour::LinuxGpib : Flavour::Ni);
    if (api->Family == Flavour::LinuxGpib) {
        LinuxTable& t = api->L;
        BindCommon(b, t);
        b.Bind(t.ibtmo, "ibtmo");
        b.Bind(t.Sta_, "ThreadIbsta");
        b.Bind(t.Err_, "ThreadIberr");
        b.Bind(t.Cnt_, "ThreadIbcnt");
        b.Bind(t.Cntl_, "ThreadIbcntl", false);
    } else {
        NiTable& t = api->N;
        BindCommon(b, t);
        b.Bind(t.ibconfig, "ibconfig");
        // The per-thread status; Ibsta() and its kin are the process-wide
        // values, which a call on another thread overwrites.
        b.Bind(t.Sta_, "ThreadIbsta");
        b.Bind(t.Err_, "ThreadIberr");
        b.Bind(t.Cnt_, "ThreadIbcnt");
    }
    if (!b.Missing.isEmpty()) {
        return fail(QStringLiteral("%1: not a usable %2 driver library (missing %3)")
                        .arg(path, FlavourName(api->Family), b.Missing.join(QStringLiteral(", "))));
    }

    // A library without a usable board is as good as none: say why, so the
    // technician can fix permissions or bring the board online.
    const auto find = api->Do([](const auto& t) { return t.ibfind; });
    // The trial goes by name, for example "gpib1" for board 1, and a negative result means the
    // board could not be opened.
    if (find) {
        const QString boardName = QStringLiteral("gpib") + QString::number(board);
        const QString device = QStringLiteral("/dev/") + boardName;
        if (find(boardName.toLatin1().constData()) < 0) {
            const int error = api->Do([](const auto& t) { return static_cast<int>(t.Err_()); });
            long detail = 0;
            // Stays 0 for NI-488.2 and for a linux-gpib without ThreadIbcntl. The three errno
            // branches below are then skipped, and EDVR ends in the general error text.
            if (api->Family == Flavour::LinuxGpib && api->L.Cntl_)
                detail = api->L.Cntl_();
            QString reason;
            if (error == Gpib::EDVR && (detail == EACCES || detail == EPERM)) {
                // One arg call fills both places marked %1 with the device path.
                reason = QStringLiteral("permission denied on %1 (make the user a member of the "
                                        "group that owns %1, usually \"gpib\", and log in again)")
                             .arg(device);
            } else if (error == Gpib::EDVR && detail == ENOENT) {
                reason = QStringLiteral("%1 does not exist (is the kernel driver loaded and the "
                                        "board configured?)")
                             .arg(device);
            } else if (error == Gpib::EDVR && detail > 0) {
                reason = device + QStringLiteral(" cannot be opened: ")
                    + QString::fromLocal8Bit(std::strerror(static_cast<int>(detail)));
            } else if (error == Gpib::ENEB) {
                reason = QStringLiteral("board %1 is not installed or is offline").arg(boardName);
            } else {
                reason = GpibErrorText(error);
            }
            // The three-argument form of arg substitutes in a single pass, so a percent sign
            // inside the path or the reason is left as it is.
            return fail(QStringLiteral("%1: GPIB board %2 cannot be used: %3").arg(path, boardName, reason));
        }
    }

    // Ownership of the handle passes to the driver here. The constructor is private, which rules
    // out make_unique.
    return { std::unique_ptr<NativeGpibDriver>(new NativeGpibDriver(handle, std::move(api), path, board)),
        QString() };
}

NativeGpibDriver::Flavour NativeGpibDriver::Family() const
{
    return Fn->Family;
}

QString NativeGpibDriver::LibraryPath() const
{
    return Path;
}

// For instance "linux-gpib (libgpib.so.0)" for board 0, and "linux-gpib (libgpib.so.0, board
// gpib2)" for board 2.
QString NativeGpibDriver::Name() const
{
    // Board 0 keeps the name stored histories know it by.
    const QString board
        = BoardIndex == 0 ? QString() : QStringLiteral(", board gpib") + QString::number(BoardIndex);
    return FlavourName(Fn->Family) + QStringLiteral(" (") + Path + board + QLatin1Char(')');
}

void NativeGpibDriver::SendIFC(int board)
{
    Fn->Do([&](const auto& t) { t.SendIFC(OnBoard(board)); });
}

int NativeGpibDriver::ibsre(int board, int v)
{
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibsre(OnBoard(board), v)); });
}

// `result` is replaced by the addresses found, at most `limit` of them; a zero or negative limit
// yields none. The library reports the number of listeners through the count of the thread's
// status, not through a return value.
void NativeGpibDriver::FindLstn(
    int board, const std::vector<int16_t>& addresses, std::vector<int16_t>& result, int limit)
{
    std::vector<Addr4882> list;
    list.reserve(addresses.size() + 1);
    for (int16_t a : addresses)
        list.push_back(a == Gpib::NOADDR ? NoAddr : static_cast<Addr4882>(a));
    // The library reads the list up to the terminator and is given no length, so one must be
    // present even when the caller passed no addresses. A list that already ends in one is left
    // alone.
    if (list.empty() || list.back() != NoAddr)
        list.push_back(NoAddr);
    const int capacity = limit > 0 ? limit : 0;
    std::vector<Addr4882> found(static_cast<size_t>(capacity) + 1, NoAddr);
    Fn->Do([&](const auto& t) {
        using Limit = typename std::decay_t<decltype(t)>::LimitType;
        t.FindLstn(OnBoard(board), list.data(), found.data(), static_cast<Limit>(capacity));
    });
    // This has to follow the search directly, as another call on this thread would replace the
    // count. The limits below keep the copy inside `found`: with a limit of 5, a count of 7 is cut
    // to 5 and a negative one becomes 0.
    long count = Status().ibcnt;
    if (count < 0)
        count = 0;
    if (count > capacity)
        count = capacity;
    result.clear();
    for (long i = 0; i < count; ++i)
        result.push_back(static_cast<int16_t>(found[static_cast<size_t>(i)]));
}

int NativeGpibDriver::ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    return Fn->Do([&](const auto& t) { return t.ibdev(OnBoard(board), pad, sad, tmo, eot, eos); });
}

int NativeGpibDriver::ibpad(int ud, int pad)
{
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibpad(ud, pad)); });
}

int NativeGpibDriver::ibclr(int ud)
{
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibclr(ud)); });
}

int NativeGpibDriver::ibrsp(int ud, char* spr)
{
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibrsp(ud, spr)); });
}

// The length is passed explicitly in the family's count type, so the data may contain zero bytes.
int NativeGpibDriver::ibwrt(int ud, const QByteArray& data)
{
    return Fn->Do([&](const auto& t) {
        using Count = typename std::decay_t<decltype(t)>::CountType;
        return static_cast<int>(t.ibwrt(ud, data.constData(), static_cast<Count>(data.size())));
    });
}

// The buffer is grown to `maxBytes` first because the library writes straight into it, then cut to
// what arrived. With maxBytes 100 and a count of 12, `data` ends up 12 bytes long. The cut is made
// whatever the status says, so bytes received before an error are kept.
int NativeGpibDriver::ibrd(int ud, QByteArray& data, long maxBytes)
{
    if (maxBytes < 0)
        maxBytes = 0;
    data.resize(maxBytes);
    const int status = Fn->Do([&](const auto& t) {
        using Count = typename std::decay_t<decltype(t)>::CountType;
        return static_cast<int>(t.ibrd(ud, data.data(), static_cast<Count>(maxBytes)));
    });
    // Read directly after ibrd and on the same thread, or the count would belong to another call.
    // Clamping keeps the second resize from exposing bytes beyond the buffer that was offered.
    long count = Status().ibcnt;
    if (count < 0)
        count = 0;
    if (count > maxBytes)
        count = maxBytes;
    data.resize(count);
    return status;
}

int NativeGpibDriver::ibask(int ud, int option, int* value)
{
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibask(ud, option, value)); });
}

// Cannot go through Do, because only LinuxTable has an ibtmo member and the lambda would not
// compile for NiTable.
int NativeGpibDriver::ibtmo(int ud, int tmo)
{
    if (Fn->Family == Flavour::LinuxGpib)
        return Fn->L.ibtmo(ud, tmo);
    return static_cast<int>(Fn->N.ibconfig(ud, IbcTMO, tmo));
}

int NativeGpibDriver::ibwait(int ud, int mask)
{
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibwait(ud, mask)); });
}

int NativeGpibDriver::ibloc(int ud)
{
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibloc(ud)); });
}

void NativeGpibDriver::DevClear(int board, int16_t address)
{
    Fn->Do([&](const auto& t) { t.DevClear(OnBoard(board), static_cast<Addr4882>(address)); });
}

int NativeGpibDriver::ibwrtf(int ud, const QString& path)
{
    // Held in a local so that the pointer handed to the library stays valid for the whole call.
    const QByteArray name = QFile::encodeName(path);
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibwrtf(ud, name.constData())); });
}

int NativeGpibDriver::ibrdf(int ud, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return Fn->Do([&](const auto& t) { return static_cast<int>(t.ibrdf(ud, name.constData())); });
}

GpibStatus NativeGpibDriver::Status() const
{
    // Always the calling thread's own status, never the library's globals.
    // The status word and error code fit in an int whatever their declared type.
    GpibStatus s;
    if (Fn->Family == Flavour::LinuxGpib) {
        const LinuxTable& t = Fn->L;
        s.ibsta = t.Sta_();
        s.iberr = t.Err_();
        // The long count is preferred; ThreadIbcnt stands in where the optional function was not
        // found.
        s.ibcnt = t.Cntl_ ? t.Cntl_() : t.Cnt_();
    } else {
        const NiTable& t = Fn->N;
        s.ibsta = static_cast<int>(t.Sta_());
        s.iberr = static_cast<int>(t.Err_());
        s.ibcnt = static_cast<long>(t.Cnt_());
    }
    return s;
}

/*
 * Loads real shared libraries through NativeGpibDriver and runs the same tests on two of them, one
 * per driver family. Each test steers its library through a second handle: it resets the state,
 * then sets board faults, moves the board or detaches a device, while the driver under test makes
 * the ordinary GPIB calls. The device layer is run on top to show that listeners, time-outs,
 * errors and answers pass through unchanged. The last test loads libraries that cannot serve as a
 * driver at all.
 */
#include "gpib/drivers/NativeGpibDriver.h"

#include "core/ProgramEnd.h"
#include "gpib/GpibDevice.h"
#include "support/TestContext.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The test library's own steering functions, reached through a second
// handle on the same loaded library.
struct TestLibrary {
    // Opening a library that is already loaded yields the same instance, so what is set through
    // these pointers is seen by the driver as well. RTLD_LOCAL keeps the names out of the global
    // scope, and each lookup goes through this handle. A failed load leaves the pointers null,
    // which Ready reports.
    explicit TestLibrary(const char* path)
        : Path(QString::fromLocal8Bit(path))
        , Handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!Handle)
            return;
        Reset = reinterpret_cast<void (*)()>(dlsym(Handle, "TestGpib_Reset"));
        SetBoardError = reinterpret_cast<void (*)(int, long)>(dlsym(Handle, "TestGpib_SetBoardError"));
        Now = reinterpret_cast<double (*)()>(dlsym(Handle, "TestGpib_Now"));
        Detach = reinterpret_cast<void (*)(int)>(dlsym(Handle, "TestGpib_Detach"));
        SetBoardIndex = reinterpret_cast<void (*)(int)>(dlsym(Handle, "TestGpib_SetBoardIndex"));
    }
    // Gives back this handle's reference alone; a driver that opened the library holds its own.
    ~TestLibrary()
    {
        if (Handle)
            dlclose(Handle);
    }
    bool Ready() const { return Handle && Reset && SetBoardError && Now && Detach && SetBoardIndex; }

    QString Path;
    void* Handle;
    void (*Reset)() = nullptr;
    void (*SetBoardError)(int, long) = nullptr;
    double (*Now)() = nullptr;
    void (*Detach)(int) = nullptr;
    void (*SetBoardIndex)(int) = nullptr;
};

struct Flavoured {
    const char* Library;
    NativeGpibDriver::Flavour Family;
    const char* NameStart;
};

class NativeDriver : public ::testing::TestWithParam<Flavoured> {
protected:
    void SetUp() override
    {
        // Has to come before the reset, which would otherwise call through a null pointer. A fatal
        // failure here also keeps the test body from running.
        ASSERT_TRUE(Lib.Ready()) << dlerror();
        // Faults, detached devices and the board index are kept in the library and could outlast
        // the test that set them.
        Lib.Reset();
    }

    // Fatal assertions need a function returning void, so a failed load is only noted here and a
    // null pointer comes back; callers must check it before use.
    std::unique_ptr<NativeGpibDriver> Load()
    {
        auto result = NativeGpibDriver::OpenLibrary(Lib.Path);
        EXPECT_TRUE(result.Driver) << result.Error.toStdString();
        EXPECT_TRUE(result.Error.isEmpty());
        // The driver is a member of the result, so it is not moved out by itself on return.
        return std::move(result.Driver);
    }

    // Built anew for each test and destroyed after the test body's locals, so the library outlives
    // the driver made by Load.
    TestLibrary Lib { GetParam().Library };
};

TEST_P(NativeDriver, LoadsByPathAndTellsTheFamilyFromItsExports)
{
    auto driver = Load();
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->Family(), GetParam().Family);
    EXPECT_FALSE(driver->IsSimulated());
    EXPECT_TRUE(driver->Name().startsWith(GetParam().NameStart)) << driver->Name().toStdString();
    EXPECT_TRUE(driver->Name().contains(Lib.Path));
}

TEST_P(NativeDriver, RunsTheDeviceLayerEndToEnd)
{
    auto driver = Load();
    ASSERT_TRUE(driver);
    TestContext t;
    t.Ctx.Driver = driver.get();

    GpibInitBus(t.Ctx, 1);
    // Entry 0 is the count: two listeners, at addresses 5 and 9.
    const std::array<int16_t, 15> listeners { 2, 5, 9 };
    EXPECT_EQ(t.Ctx.State.ListenerList, listeners);

    const int16_t scope = FindDevice(t.Ctx, "ID?", "!TDS 7");
    ASSERT_GT(scope, 0);
    int value = -1;
    driver->ibask(scope, 1, &value);
    EXPECT_EQ(value, 5);
    driver->ibask(scope, Gpib::IbaTMO, &value);
    EXPECT_EQ(value, Gpib::T3s);
    EXPECT_EQ(GpibQuery(t.Ctx, scope, "ID?"), "ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e");

    // Nothing to read: the read waits T10s (set through the library's own
    // time-out call) and the device keeps T3s afterwards.
    const double before = Lib.Now();
    EXPECT_EQ(GpibReceive(t.Ctx, scope), "");
    EXPECT_DOUBLE_EQ(Lib.Now() - before, 10.0);
    driver->ibask(scope, Gpib::IbaTMO, &value);
    EXPECT_EQ(value, Gpib::T3s);
    ASSERT_EQ(t.Op.Messages().size(), 1u);
    EXPECT_EQ(t.Op.Messages()[0].Title, "I/O Error");

    // Errors come back with their code.
    Lib.Detach(5);
    // Drops the I/O error shown above, so that the count of one below belongs to the failed send.
    t.Op.ClearCalls();
    GpibSend(t.Ctx, scope, "*RST");
    ASSERT_EQ(t.Op.Messages().size(), 1u);
    EXPECT_EQ(t.Op.Messages()[0].Title, "GPIB ERROR # 2");
}

TEST_P(NativeDriver, ReadsCountsAndMovesFiles)
{
    auto driver = Load();
    ASSERT_TRUE(driver);
    const int ud = driver->ibdev(0, 9, 0, Gpib::T1s, 1, 0);
    ASSERT_GT(ud, 0);
    driver->ibwrt(ud, "ID?");
    EXPECT_EQ(driver->Status().ibcnt, 3);
    QByteArray data;
    // Four bytes are fewer than the answer has, so the read stops on the count and END stays
    // clear. The rest waits for the next read, which replaces the contents of the buffer instead
    // of adding to them.
    int status = driver->ibrd(ud, data, 4);
    EXPECT_EQ(data, "ID S");
    EXPECT_FALSE(status & Gpib::END);
    status = driver->ibrd(ud, data, 512);
    EXPECT_EQ(data, "ONY/TEK,SG5030,V1.0\r\n");
    EXPECT_TRUE(status & Gpib::END);
    // The count covers the last read alone: 21 bytes, not the 25 of the whole answer.
    EXPECT_EQ(driver->Status().ibcnt, data.size());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("query.txt");
    {
        // The inner block closes the file, which writes out its buffer before the driver opens it
        // by name.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID?");
    }
    EXPECT_FALSE(driver->ibwrtf(ud, source) & Gpib::ERR);
    const QString target = dir.filePath("answer.dat");
    EXPECT_FALSE(driver->ibrdf(ud, target) & Gpib::ERR);
    QFile in(target);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The file receives the raw answer, line end included; no trimming takes place at this level.
    EXPECT_EQ(in.readAll(), "ID SONY/TEK,SG5030,V1.0\r\n");

    std::vector<int16_t> found;
    driver->FindLstn(0, { 0, 1, 5, 9, 12, Gpib::NOADDR }, found, 15);
    // Address 0 answers as well, although the table filled by GpibInitBus lists only 5 and 9.
    // NOADDR ends the list and is not an address to try.
    EXPECT_EQ(found, (std::vector<int16_t> { 0, 5, 9 }));
}

TEST_P(NativeDriver, StatusIsPerThreadNotTheLibraryGlobals)
{
    auto driver = Load();
    ASSERT_TRUE(driver);
    const int ud = driver->ibdev(0, 5, 0, Gpib::T1s, 1, 0);
    QByteArray data;
    driver->ibrd(ud, data, 10); // nothing queued: times out
    const GpibStatus mine = driver->Status();
    EXPECT_TRUE(mine.ibsta & Gpib::TIMO);
    EXPECT_EQ(mine.iberr, Gpib::EABO);

    GpibStatus other;
    // The worker makes a successful call on the same handle, which would overwrite a status shared
    // between threads. The join comes before "other" is read.
    std::thread worker([&] {
        driver->ibwrt(ud, "*CLS");
        other = driver->Status();
    });
    worker.join();
    EXPECT_FALSE(other.ibsta & Gpib::ERR);
    EXPECT_EQ(other.ibcnt, 4);

    // Asked for again, because "mine" is a copy taken before the worker ran and could not show a
    // change.
    const GpibStatus again = driver->Status();
    EXPECT_TRUE(again.ibsta & Gpib::TIMO);
    EXPECT_EQ(again.iberr, Gpib::EABO);
}

// One way for the board to fail: the GPIB error, the system error number behind it (0 where there
// is none) and the words expected in the reason.
struct BoardFault {
    int Error;
    long Errno;
    const char* Says;
};

TEST_P(NativeDriver, AnUnusableBoardIsReportedWithTheReason)
{
    const BoardFault faults[] = {
        { Gpib::EDVR, EACCES, "permission denied on /dev/gpib0" },
        { Gpib::EDVR, ENOENT, "/dev/gpib0 does not exist" },
        { Gpib::ENEB, 0, "not installed or is offline" },
    };
    for (const BoardFault& f : faults) {
        Lib.SetBoardError(f.Error, f.Errno);
        auto result = NativeGpibDriver::OpenLibrary(Lib.Path);
        EXPECT_FALSE(result.Driver);
        EXPECT_TRUE(result.Error.contains(Lib.Path)) << result.Error.toStdString();
        EXPECT_TRUE(result.Error.contains("gpib0 cannot be used")) << result.Error.toStdString();
        // NI-488.2 gives no errno, so only linux-gpib can name the device-file reason.
        if (GetParam().Family == NativeGpibDriver::Flavour::LinuxGpib || f.Error == Gpib::ENEB) {
            EXPECT_TRUE(result.Error.contains(f.Says)) << result.Error.toStdString();
        }
    }
}

// A board other than gpib0: the driver opens that board and every call the
// device layer makes on board 0 reaches it; a board that is not there is
// refused by its own name.
TEST_P(NativeDriver, OpensTheBoardItIsGivenAndRunsTheDeviceLayerOnIt)
{
    // From here on the library has board 1 and no other, so the default of board 0 is refused
    // first, then board 2.
    Lib.SetBoardIndex(1);
    auto wrong = NativeGpibDriver::OpenLibrary(Lib.Path);
    EXPECT_FALSE(wrong.Driver);
    EXPECT_TRUE(wrong.Error.contains("GPIB board gpib0 cannot be used")) << wrong.Error.toStdString();

    auto missing = NativeGpibDriver::OpenLibrary(Lib.Path, 2);
    EXPECT_FALSE(missing.Driver);
    EXPECT_TRUE(missing.Error.contains("GPIB board gpib2 cannot be used")) << missing.Error.toStdString();

    auto result = NativeGpibDriver::OpenLibrary(Lib.Path, 1);
    ASSERT_TRUE(result.Driver) << result.Error.toStdString();
    EXPECT_EQ(result.Driver->Board(), 1);
    EXPECT_TRUE(result.Driver->Name().contains("board gpib1")) << result.Driver->Name().toStdString();

    TestContext t;
    t.Ctx.Driver = result.Driver.get();
    // The device layer is not told the board number; the driver has to direct its calls to board
    // 1.
    GpibInitBus(t.Ctx, 0);
    EXPECT_TRUE(t.Op.Messages().empty());
    const std::array<int16_t, 15> listeners { 2, 5, 9 };
    EXPECT_EQ(t.Ctx.State.ListenerList, listeners);
    const int16_t scope = FindDevice(t.Ctx, "ID?", "!TDS 7");
    ASSERT_GT(scope, 0);
    EXPECT_EQ(GpibQuery(t.Ctx, scope, "ID?"), "ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e");
}

TEST_P(NativeDriver, BoardZeroKeepsItsName)
{
    auto driver = Load();
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->Board(), 0);
    // The name also contains the library's path, so a path with "board" in it would fail this
    // check.
    EXPECT_FALSE(driver->Name().contains("board")) << driver->Name().toStdString();
}

// Both library paths are macros supplied from outside this code. The lambda gives each family a
// readable suffix in the test names.
INSTANTIATE_TEST_SUITE_P(Families, NativeDriver,
    ::testing::Values(Flavoured { GPIB_TESTLIB_LINUX, NativeGpibDriver::Flavour::LinuxGpib, "linux-gpib" },
        Flavoured { GPIB_TESTLIB_NI, NativeGpibDriver::Flavour::Ni, "NI-488.2" }),
    [](const auto& info) {
        return info.param.Family == NativeGpibDriver::Flavour::LinuxGpib ? std::string("LinuxGpib")
                                                                         : std::string("Ni");
    });

TEST(NativeDriverLoading, MissingOrForeignLibrariesAreRefusedWithTheReason)
{
    auto missing = NativeGpibDriver::OpenLibrary("/nonexistent/libgpib.so.0");
    EXPECT_FALSE(missing.Driver);
    EXPECT_TRUE(missing.Error.startsWith("/nonexistent/libgpib.so.0: cannot be loaded:"))
        << missing.Error.toStdString();
    EXPECT_TRUE(missing.Error.contains("No such file")) << missing.Error.toStdString();

    // A real library that is no GPIB driver.
    auto foreign = NativeGpibDriver::OpenLibrary("libm.so.6");
    EXPECT_FALSE(foreign.Driver);
    EXPECT_TRUE(foreign.Error.contains("libm.so.6: not a usable")) << foreign.Error.toStdString();
    EXPECT_TRUE(foreign.Error.contains("FindLstn")) << foreign.Error.toStdString();
}

} // namespace

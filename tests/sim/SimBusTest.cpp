/*
 * Checks the simulated GPIB bus through the driver calls a program would make. Scripted devices
 * are attached at addresses, ibdev opens handles to them, and each call is judged by the status
 * word it returns, by Status() and by the time that has passed. The time comes from a virtual
 * clock, so a time-out of 10 s can be measured exactly without waiting for it. Status() describes
 * the calling thread's last call, so it has to be read before that thread makes the next one.
 */
#include "sim/SimBus.h"

#include "core/Clock.h"
#include "support/FileSizeLimit.h"
#include "support/TestDevices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Covers the board at 0 and the device addresses up to 30. NOADDR ends the list, as address lists
// in the GPIB library require.
std::vector<int16_t> AllAddresses()
{
    std::vector<int16_t> list;
    for (int16_t a = 0; a <= 30; ++a)
        list.push_back(a);
    list.push_back(Gpib::NOADDR);
    return list;
}

struct SimBusTest : ::testing::Test {
    // Must stay above Bus, which is constructed from it: members are built in the order of their
    // declaration.
    VirtualClock Clock;
    SimBus Bus { Clock };

    // The test keeps the same device that the bus talks to, so it can queue answers beforehand and
    // look at what was received afterwards.
    std::shared_ptr<ScriptDevice> AttachScript(int address)
    {
        auto device = std::make_shared<ScriptDevice>();
        Bus.Attach(address, device);
        return device;
    }

    // Opening works even when no device sits at the address; only a later transfer finds that out.
    // The check is not fatal because a fatal one needs a function that returns void.
    int Open(int pad, int tmo = Gpib::T3s, int eot = 1)
    {
        const int ud = Bus.ibdev(0, pad, 0, tmo, eot, 0);
        EXPECT_GT(ud, 0);
        return ud;
    }
};

TEST_F(SimBusTest, FindLstnListsTheBoardFirstThenDevicesInAddressOrder)
{
    // Attached out of order, so that the sorted result cannot come from the order of attaching.
    for (int a : { 17, 3, 30, 1 })
        AttachScript(a);
    std::vector<int16_t> result;
    Bus.FindLstn(0, AllAddresses(), result, 15);
    EXPECT_EQ(result, (std::vector<int16_t> { 0, 1, 3, 17, 30 }));
    EXPECT_FALSE(Bus.Status().ibsta & Gpib::ERR);
    // For this call the count is the number of listeners found: the board and four devices.
    EXPECT_EQ(Bus.Status().ibcnt, 5);
}

TEST_F(SimBusTest, FindLstnReportsAnOverfullTableAndAnEmptyBus)
{
    std::vector<int16_t> result;
    Bus.FindLstn(0, AllAddresses(), result, 15);
    EXPECT_TRUE(Bus.Status().ibsta & Gpib::ERR);
    EXPECT_EQ(Bus.Status().iberr, Gpib::EBUS);

    // Fourteen devices and the board fill the table of 15 exactly, which is not yet an error.
    for (int a = 1; a <= 14; ++a)
        AttachScript(a);
    Bus.FindLstn(0, AllAddresses(), result, 15);
    EXPECT_FALSE(Bus.Status().ibsta & Gpib::ERR);
    EXPECT_EQ(result.size(), 15u);

    AttachScript(22);
    Bus.FindLstn(0, AllAddresses(), result, 15);
    // The sixteenth listener no longer fits: the call reports ETAB, and the result stays cut at 15
    // entries.
    EXPECT_TRUE(Bus.Status().ibsta & Gpib::ERR);
    EXPECT_EQ(Bus.Status().iberr, Gpib::ETAB);
    EXPECT_EQ(Bus.Status().ibcnt, 15);
    EXPECT_EQ(result.size(), 15u);
}

TEST_F(SimBusTest, AttachRefusesTheBoardAddressAndAddressesBeyond30)
{
    // Zero belongs to the board and 30 is the highest address, so these values lie just outside
    // the range for devices.
    for (int address : { 0, 31, -1 })
        EXPECT_THROW(Bus.Attach(address, std::make_shared<ScriptDevice>()), std::invalid_argument) << address;
}

TEST_F(SimBusTest, WriteReachesTheDeviceAsOneMessageAndNoListenerIsEnol)
{
    auto device = AttachScript(5);
    const int ud = Open(5);
    EXPECT_FALSE(Bus.ibwrt(ud, "*RST") & Gpib::ERR);
    EXPECT_EQ(Bus.Status().ibcnt, 4);
    ASSERT_EQ(device->Received.size(), 1u);
    EXPECT_EQ(device->Received[0], QByteArray("*RST"));

    // Without EOI the bytes wait for the write that ends the message.
    const int noEoi = Open(5, Gpib::T3s, 0);
    Bus.ibwrt(noEoi, "CH1:SCA ");
    EXPECT_EQ(device->Received.size(), 1u);
    // The unfinished bytes wait at the device and not at the handle: a write through another
    // handle to the same address completes them.
    Bus.ibwrt(ud, "1.0");
    ASSERT_EQ(device->Received.size(), 2u);
    EXPECT_EQ(device->Received[1], QByteArray("CH1:SCA 1.0"));

    const int empty = Open(9);
    const double before = Clock.Now();
    EXPECT_TRUE(Bus.ibwrt(empty, "X") & Gpib::ERR);
    EXPECT_EQ(Bus.Status().iberr, Gpib::ENOL);
    // A missing listener is noticed at once and uses up no time-out.
    EXPECT_EQ(Clock.Now(), before);
}

TEST_F(SimBusTest, ReadWithNothingToReadWaitsTheHandlesTimeOutInVirtualTime)
{
    AttachScript(4);
    struct Case {
        int Pad;
        int Tmo;
        double Seconds;
    };
    // Address 12 has no device. A read there times out like one from a silent device, whereas a
    // write would fail with ENOL.
    for (const Case& c :
        { Case { 4, Gpib::T1s, 1.0 }, Case { 4, Gpib::T10s, 10.0 }, Case { 12, Gpib::T3s, 3.0 } }) {
        const int ud = Open(c.Pad, c.Tmo);
        const double before = Clock.Now();
        // Filled beforehand to show that a failed read empties the buffer and does not leave old
        // data in it.
        QByteArray data = "stale";
        const int status = Bus.ibrd(ud, data, 100);
        EXPECT_EQ(status & (Gpib::ERR | Gpib::TIMO), Gpib::ERR | Gpib::TIMO) << c.Pad;
        EXPECT_EQ(Bus.Status().iberr, Gpib::EABO);
        EXPECT_EQ(Bus.Status().ibcnt, 0);
        EXPECT_TRUE(data.isEmpty());
        EXPECT_DOUBLE_EQ(Clock.Now() - before, c.Seconds) << c.Pad;
    }
}

TEST_F(SimBusTest, AnAnswerReadyLaterIsWaitedForWithinTheTimeOut)
{
    auto device = AttachScript(2);
    device->Reply("BUSY?", "1\n", 2.5);
    const int ud = Open(2, Gpib::T3s);
    Bus.ibwrt(ud, "BUSY?");
    const double start = Clock.Now();
    QByteArray data;
    EXPECT_FALSE(Bus.ibrd(ud, data, 100) & Gpib::ERR);
    EXPECT_EQ(data, QByteArray("1\n"));
    // The read ends when the answer is ready and does not use up the full 3 s.
    EXPECT_DOUBLE_EQ(Clock.Now() - start, 2.5);

    // Too late for a 1 s time-out: the read fails after 1 s and the answer
    // stays queued for a later read.
    Bus.ibtmo(ud, Gpib::T1s);
    Bus.ibwrt(ud, "BUSY?");
    const double second = Clock.Now();
    EXPECT_TRUE(Bus.ibrd(ud, data, 100) & Gpib::TIMO);
    EXPECT_DOUBLE_EQ(Clock.Now() - second, 1.0);
    Bus.ibtmo(ud, Gpib::T10s);
    EXPECT_FALSE(Bus.ibrd(ud, data, 100) & Gpib::ERR);
    EXPECT_EQ(data, QByteArray("1\n"));
    // Counted from the write: the failed read took 1 s, so the second one waits only for the
    // remaining 1.5 s.
    EXPECT_DOUBLE_EQ(Clock.Now() - second, 2.5);
}

TEST_F(SimBusTest, EndIsSetOnlyWithTheLastChunkOfAnAnswer)
{
    auto device = AttachScript(7);
    device->Produce(QByteArray(1000, 'a'));
    const int ud = Open(7);
    QByteArray data;
    int status = Bus.ibrd(ud, data, 512);
    EXPECT_EQ(data.size(), 512);
    EXPECT_EQ(Bus.Status().ibcnt, 512);
    // 512 of the 1000 bytes have been read. A reader that loops until END has to go on for the
    // other 488.
    EXPECT_FALSE(status & Gpib::END);
    status = Bus.ibrd(ud, data, 512);
    EXPECT_EQ(data.size(), 488);
    EXPECT_EQ(Bus.Status().ibcnt, 488);
    EXPECT_TRUE(status & Gpib::END);
}

TEST_F(SimBusTest, EachHandleKeepsItsOwnAddressAndTimeOut)
{
    auto first = AttachScript(3);
    auto second = AttachScript(8);
    const int a = Open(3, Gpib::T1s);
    const int b = Open(8, Gpib::T30s);
    int value = -1;
    Bus.ibask(a, Gpib::IbaTMO, &value);
    EXPECT_EQ(value, Gpib::T1s);
    Bus.ibask(b, Gpib::IbaTMO, &value);
    EXPECT_EQ(value, Gpib::T30s);

    // Changes the address of this handle only, so both handles now write to the device at 8 and
    // the one at 3 receives nothing.
    Bus.ibpad(a, 8);
    Bus.ibwrt(a, "TO EIGHT");
    Bus.ibwrt(b, "ALSO EIGHT");
    EXPECT_TRUE(first->Received.empty());
    EXPECT_EQ(second->Received.size(), 2u);

    // 18 lies past the last time-out code; the call must fail and leave the earlier setting as it
    // was.
    EXPECT_TRUE(Bus.ibtmo(a, 18) & Gpib::ERR);
    EXPECT_EQ(Bus.Status().iberr, Gpib::EARG);
    Bus.ibask(a, Gpib::IbaTMO, &value);
    EXPECT_EQ(value, Gpib::T1s);
}

TEST_F(SimBusTest, UnknownHandlesAndBadArgumentsFail)
{
    QByteArray data;
    char spr = 0;
    int value = 0;
    // No handle has been opened in this test, so each of these numbers is unknown to the bus.
    for (int status : { Bus.ibwrt(0, "X"), Bus.ibrd(99, data, 10), Bus.ibrsp(-1, &spr),
             Bus.ibask(42, 3, &value), Bus.ibclr(1000), Bus.ibloc(7) }) {
        EXPECT_TRUE(status & Gpib::ERR);
        EXPECT_EQ(Bus.Status().iberr, Gpib::EDVR);
    }
    // A failed ibdev returns -1 instead of a handle. Address 31 is a bad argument, while board 1
    // does not exist.
    EXPECT_EQ(Bus.ibdev(0, 31, 0, Gpib::T1s, 1, 0), -1);
    EXPECT_EQ(Bus.Status().iberr, Gpib::EARG);
    EXPECT_EQ(Bus.ibdev(1, 2, 0, Gpib::T1s, 1, 0), -1);
    EXPECT_EQ(Bus.Status().iberr, Gpib::ENEB);
}

TEST_F(SimBusTest, SerialPollReturnsAndClearsTheServiceRequest)
{
    auto device = AttachScript(6);
    device->SetStatusBits(0x10);
    device->RaiseService();
    const int ud = Open(6);
    char spr = 0;
    EXPECT_FALSE(Bus.ibrsp(ud, &spr) & Gpib::ERR);
    // The request adds 0x40 to the status bits: 0x10 + 0x40 = 0x50. The poll takes the request
    // back, so the next one reads 0x10. The cast avoids a negative value where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(spr), 0x50);
    Bus.ibrsp(ud, &spr);
    EXPECT_EQ(static_cast<uint8_t>(spr), 0x10);
    EXPECT_EQ(device->Polls, 2);

    const int nobody = Open(11, Gpib::T1s);
    const double before = Clock.Now();
    // With no device to answer, the poll lasts for the time-out of the handle.
    EXPECT_TRUE(Bus.ibrsp(nobody, &spr) & Gpib::TIMO);
    EXPECT_DOUBLE_EQ(Clock.Now() - before, 1.0);
}

TEST_F(SimBusTest, WaitForServiceRequestReturnsAtOnceOrAfterTheTimeOut)
{
    auto device = AttachScript(6);
    const int ud = Open(6, Gpib::T300s);
    Bus.ibtmo(ud, 10); // 300 ms
    double before = Clock.Now();
    int status = Bus.ibwait(ud, Gpib::TIMO | Gpib::RQS);
    EXPECT_TRUE(status & Gpib::TIMO);
    // Running into the time-out is a normal result of a wait, so TIMO comes without ERR, unlike in
    // a read.
    EXPECT_FALSE(status & (Gpib::RQS | Gpib::ERR));
    EXPECT_NEAR(Clock.Now() - before, 0.3, 1e-12);

    device->RaiseService();
    before = Clock.Now();
    status = Bus.ibwait(ud, Gpib::TIMO | Gpib::RQS);
    EXPECT_TRUE(status & Gpib::RQS);
    EXPECT_FALSE(status & Gpib::TIMO);
    EXPECT_EQ(Clock.Now(), before);

    // Waiting for completion never blocks: transfers are synchronous.
    status = Bus.ibwait(ud, Gpib::TIMO | Gpib::CMPL);
    EXPECT_EQ(status & (Gpib::CMPL | Gpib::TIMO | Gpib::ERR), Gpib::CMPL);
    EXPECT_EQ(Clock.Now(), before);
}

TEST_F(SimBusTest, DeviceClearEmptiesTheOutputQueueByHandleAndByAddress)
{
    auto device = AttachScript(4);
    const int ud = Open(4, Gpib::T1s);
    QByteArray data;
    // The first pass clears through the handle, the second through board and address; both must
    // reach the same device.
    for (int way = 0; way < 2; ++way) {
        device->Produce("left over");
        if (way == 0)
            EXPECT_FALSE(Bus.ibclr(ud) & Gpib::ERR);
        else
            Bus.DevClear(0, 4);
        EXPECT_FALSE(Bus.Status().ibsta & Gpib::ERR);
        // A time-out here is the proof that the queue is empty, since the left-over answer would
        // otherwise be read.
        EXPECT_TRUE(Bus.ibrd(ud, data, 100) & Gpib::TIMO) << way;
    }
    EXPECT_EQ(device->Clears, 2);
}

TEST_F(SimBusTest, RemoteEnableAndGoToLocal)
{
    auto device = AttachScript(4);
    const int ud = Open(4);
    Bus.ibwrt(ud, "A");
    EXPECT_FALSE(device->Remote());
    // Remote enable alone does not change the device; it goes remote with the next write addressed
    // to it.
    Bus.ibsre(0, 1);
    Bus.ibwrt(ud, "B");
    EXPECT_TRUE(device->Remote());
    // Sends only this device back to local while remote enable stays on, so the next write makes
    // it remote again.
    EXPECT_FALSE(Bus.ibloc(ud) & Gpib::ERR);
    EXPECT_FALSE(device->Remote());
    EXPECT_EQ(device->Locals, 1);
    Bus.ibwrt(ud, "C");
    EXPECT_TRUE(device->Remote());
    // Dropping remote enable releases the device at once, without a further transfer.
    Bus.ibsre(0, 0);
    EXPECT_FALSE(device->Remote());
}

TEST_F(SimBusTest, AFileThatCannotBeWrittenIsAFileErrorAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto device = AttachScript(9);
    const int ud = Open(9, Gpib::T3s);
    const QString target = dir.filePath("in.dat");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    struct Case {
        const char* Why;
        rlim_t Limit;
    };
    // More than one 64 KB piece, so a cut can fall in a later piece.
    const QByteArray answer = QByteArray(200000, 'x') + "\n";
    const Case cases[] = {
        { "not one byte fits", 0 },
        { "the first piece is cut", 1000 },
        { "a later piece is cut", 150000 },
    };
    for (const Case& c : cases) {
        device->Produce(answer);
        // The size limit holds for a whole process, so the read runs in a child. Its results come
        // back as text, because the child's memory is not shared with the test.
        const auto told = InChildWithFileSizeLimit(c.Limit, [&] {
            const int status = Bus.ibrdf(ud, target);
            const GpibStatus s = Bus.Status();
            return QByteArray::number(status & Gpib::ERR ? 1 : 0) + ' ' + QByteArray::number(s.iberr) + ' '
                + QByteArray::number(static_cast<qlonglong>(s.ibcnt));
        });
        ASSERT_TRUE(told) << c.Why;
        // On a file error the count carries the system's error number, here EFBIG, and not a
        // number of bytes.
        EXPECT_EQ(*told, "1 " + QByteArray::number(Gpib::EFSO) + ' ' + QByteArray::number(EFBIG)) << c.Why;
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old")) << c.Why;
        old.close();
        // Hidden files are listed too, so that a partly written temporary file left behind would
        // be found.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "in.dat" }) << c.Why;
    }
}

TEST_F(SimBusTest, FileTransfersMoveWholeMessagesThroughRealFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto device = AttachScript(9);
    const int ud = Open(9, Gpib::T3s);

    const QString source = dir.filePath("out.dat");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Large and full of bytes beyond ASCII, to show that the file goes out unchanged and arrives
    // as a single message.
    const QByteArray content = QByteArray("CURVE #3") + QByteArray(300000, '\xB5');
    file.write(content);
    file.close();
    EXPECT_FALSE(Bus.ibwrtf(ud, source) & Gpib::ERR);
    EXPECT_EQ(Bus.Status().ibcnt, content.size());
    ASSERT_EQ(device->Received.size(), 1u);
    EXPECT_EQ(device->Received[0], content);

    const QByteArray answer = QByteArray(200000, 'x') + "\n";
    device->Produce(answer);
    const QString target = dir.filePath("in.dat");
    EXPECT_FALSE(Bus.ibrdf(ud, target) & Gpib::ERR);
    EXPECT_EQ(Bus.Status().ibcnt, answer.size());
    QFile in(target);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), answer);

    EXPECT_TRUE(Bus.ibwrtf(ud, dir.filePath("missing.dat")) & Gpib::ERR);
    EXPECT_EQ(Bus.Status().iberr, Gpib::EFSO);
    // A target that cannot be created gives the same error as a source that is missing.
    EXPECT_TRUE(Bus.ibrdf(ud, dir.filePath("no/such/folder/x.dat")) & Gpib::ERR);
    EXPECT_EQ(Bus.Status().iberr, Gpib::EFSO);

    // Nothing to read: the file is made, empty, and the read times out.
    EXPECT_TRUE(Bus.ibrdf(ud, target) & Gpib::TIMO);
    EXPECT_EQ(Bus.Status().ibcnt, 0);
    // The target still held 200001 bytes from the read above. A time-out replaces them, whereas a
    // file error keeps the old file.
    EXPECT_EQ(QFile(target).size(), 0);
}

TEST_F(SimBusTest, StatusReflectsTheLastCall)
{
    AttachScript(4);
    const int ud = Open(4, Gpib::T1s);
    QByteArray data;
    // Nothing is queued, so this read fails; the write after it must wipe out the error and set
    // its own count.
    Bus.ibrd(ud, data, 10);
    EXPECT_TRUE(Bus.Status().ibsta & Gpib::ERR);
    Bus.ibwrt(ud, "OK");
    EXPECT_FALSE(Bus.Status().ibsta & Gpib::ERR);
    EXPECT_EQ(Bus.Status().ibcnt, 2);
}

TEST_F(SimBusTest, DetachedDeviceStopsListening)
{
    AttachScript(4);
    AttachScript(5);
    Bus.Detach(4);
    // The bus must also forget the device itself, besides leaving its address out of the listener
    // search.
    EXPECT_EQ(Bus.DeviceAt(4), nullptr);
    std::vector<int16_t> result;
    Bus.FindLstn(0, AllAddresses(), result, 15);
    EXPECT_EQ(result, (std::vector<int16_t> { 0, 5 }));
}

// The status is the calling thread's own: a call on another thread in
// between, failing or not, never shows in it. Nor does any failure of a
// single call make the simulated bus lost.
TEST_F(SimBusTest, StatusIsTheCallingThreadsOwn)
{
    AttachScript(5);
    const int ud = Open(5);
    struct Case {
        const char* Name;
        bool MineFails;
    };
    // The two cases swap roles, so that neither an error nor a success on the other thread can
    // show up in this one.
    for (const Case& c : { Case { "other thread fails", false }, Case { "this thread fails", true } }) {
        SCOPED_TRACE(c.Name);
        if (c.MineFails)
            Bus.ibwrt(ud + 100, "ID?");
        else
            Bus.ibwrt(ud, "ID?");
        const GpibStatus mine = Bus.Status();
        ASSERT_EQ((mine.ibsta & Gpib::ERR) != 0, c.MineFails);
        GpibStatus theirs;
        std::thread other([&] {
            if (c.MineFails)
                Bus.ibwrt(ud, "IDENTIFY?");
            else
                Bus.ibwrt(ud + 100, "ID?");
            // Read inside the thread, because the same call made from the test's thread would
            // return that thread's own status.
            theirs = Bus.Status();
        });
        // Joined before theirs is read, so that the write to it is complete and there is no data
        // race.
        other.join();
        EXPECT_EQ((theirs.ibsta & Gpib::ERR) != 0, !c.MineFails);
        const GpibStatus after = Bus.Status();
        EXPECT_EQ(after.ibsta, mine.ibsta);
        EXPECT_EQ(after.iberr, mine.iberr);
        EXPECT_EQ(after.ibcnt, mine.ibcnt);
    }
    // Failed calls on single handles, on either thread, must not count as the loss of the whole
    // bus.
    EXPECT_TRUE(Bus.BusLost().isEmpty());
}

} // namespace

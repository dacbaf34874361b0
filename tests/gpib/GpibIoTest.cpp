/*
 * Exercises sending, receiving and querying through one device handle, then the error report and
 * the delay that need no such handle. The Io tests start from a scripted device that was found at
 * address 7, queue answers on it or inject driver errors, and compare the result with the operator
 * messages, the recorded driver calls and the simulated time. The remaining tests build their own
 * context, so that nothing done by the fixture reaches them.
 */
#include "GpibFixture.h"

#include <cmath>
#include <limits>

namespace {

struct Io : GpibFixture {
    std::shared_ptr<ScriptDevice> Device;
    int16_t Handle = 0;

    // The reply to "ID?" has to be in place before FindDevice asks for it. Clearing the received
    // commands and the driver's calls at the end lets each test count from zero.
    void SetUp() override
    {
        Device = AddScript(7);
        GpibInitBus(Ctx, 1);
        Device->Reply("ID?", "ID TEK/TDS 754D\n");
        Handle = FindDevice(Ctx, "ID?", "!TDS");
        ASSERT_GT(Handle, 0);
        Device->Received.clear();
        Driver.ClearCalls();
    }
};

struct Trim {
    QByteArray Raw;
    QByteArray Result;
};

TEST_F(Io, ReceiveTrimsBlanksAndAtMostTheLineEndsOfTheAnswer)
{
    // Leading blanks go, trailing ones stay. At most three line-end characters come off the end,
    // in either order: "A\r\n\r\n" has four and keeps its first "\r". A blank stops the trimming,
    // so "Y\n \n" loses just the last "\n".
    const Trim cases[] = {
        { "ABC\r\n", "ABC" },
        { "\n", "" },
        { "\r\n", "" },
        { "  1.25E-3 \n", "1.25E-3 " },
        { "AB\n\r", "AB" },
        { "A\r\n\r\n", "A\r" },
        { "X\n\n\n", "X" },
        { "Y\n \n", "Y\n " },
        { "Z", "Z" },
        { "\xB5s \xB1", "\xB5s \xB1" },
    };
    for (const Trim& c : cases) {
        Device->Produce(c.Raw);
        const QString result = GpibReceive(Ctx, Handle);
        EXPECT_EQ(result, QString::fromLatin1(c.Result)) << c.Raw.toStdString();
    }
    EXPECT_TRUE(T.Op.Messages().empty());
}

TEST_F(Io, ReceiveJoinsChunksUntilTheEndOfTheMessage)
{
    // With the line feed the answer has 1301 bytes. Three reads of equal size fit only if a chunk
    // holds 434 to 650 bytes, so a changed chunk size can change the counts below.
    QByteArray curve;
    for (int i = 0; i < 1300; ++i)
        curve += static_cast<char>('a' + i % 26);
    Device->Produce(curve + "\n");
    EXPECT_EQ(GpibReceive(Ctx, Handle), QString::fromLatin1(curve));
    EXPECT_EQ(Driver.CountOf("ibrd"), 3);
    EXPECT_EQ(Driver.CountOf("ibwait"), 3);
}

TEST_F(Io, ReceiveReadsWithT10sAndRestoresTheDevicesTimeOut)
{
    ASSERT_EQ(TimeoutOf(Handle), Gpib::T3s);
    // Ready after 6 s: too late for T3s, in time for T10s.
    Device->Produce("LATE\n", 6.0);
    EXPECT_EQ(GpibReceive(Ctx, Handle), "LATE");
    EXPECT_EQ(TimeoutOf(Handle), Gpib::T3s);

    // A second value, different from the one the handle started with, shows that the old time-out
    // is read and put back rather than set to a fixed T3s.
    Bus.ibtmo(Handle, Gpib::T100s);
    EXPECT_EQ(GpibReceive(Ctx, Handle), ""); // nothing to read
    EXPECT_EQ(TimeoutOf(Handle), Gpib::T100s);
}

TEST_F(Io, ReadThatTimesOutIsAFailedReadAfterTenSeconds)
{
    const double before = T.Time.Now();
    EXPECT_EQ(GpibReceive(Ctx, Handle), "");
    // The whole wait is the T10s time-out on the simulated clock; an added pause or a second
    // attempt would break the equality.
    EXPECT_DOUBLE_EQ(T.Time.Now() - before, 10.0);
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Read cycle failed\nOperation aborted.");
    EXPECT_EQ(messages[0].Title, "I/O Error");
    EXPECT_EQ(messages[0].Style, 48);
    EXPECT_EQ(TimeoutOf(Handle), Gpib::T3s);
}

TEST_F(Io, ReadThatTimesOutAfterSomeChunksIsAFailedRead)
{
    Device->Produce(QByteArray(2000, 'w'));
    // The last argument lets two reads through and fails the third. The chunks already received
    // are dropped: the result is empty, not a shortened answer.
    Driver.FailCall("ibrd", Gpib::EABO, Gpib::TIMO, 2);
    EXPECT_EQ(GpibReceive(Ctx, Handle), "");
    EXPECT_EQ(Driver.CountOf("ibrd"), 3);
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Title, "I/O Error");
    EXPECT_EQ(TimeoutOf(Handle), Gpib::T3s);
}

TEST_F(Io, ReadErrorWithoutTimeOutEndsTheReadAsFailed)
{
    // A driver error sets neither END nor TIMO; the read must not go on.
    Device->Produce("never read");
    Driver.FailCall("ibrd", Gpib::EDVR);
    EXPECT_EQ(GpibReceive(Ctx, Handle), "");
    // Data is still queued on the device, so a second read would have found some; the count shows
    // that the loop stopped at the error.
    EXPECT_EQ(Driver.CountOf("ibrd"), 1);
    ASSERT_EQ(T.Op.Messages().size(), 1u);
    EXPECT_EQ(T.Op.Messages()[0].Title, "I/O Error");
}

TEST_F(Io, QueryWritesWaitsAndReads)
{
    Device->Reply("CH1:SCA?", "1.0E-1\n");
    const double before = T.Time.Now();
    EXPECT_EQ(GpibQuery(Ctx, Handle, "CH1:SCA?"), "1.0E-1");
    // The 0.1 s is the pause between write and read. The tolerance leaves room for rounding of a
    // fraction that binary numbers cannot hold exactly.
    EXPECT_NEAR(T.Time.Now() - before, 0.1, 1e-6);
    ASSERT_EQ(Device->Received.size(), 1u);
    EXPECT_EQ(Device->Received[0], "CH1:SCA?"); // no terminator added
}

TEST_F(Io, QueryAfterAFailedWriteReadsNothingWhenOkIsChosen)
{
    // The handle stays open while its device leaves the bus, so the write itself meets error 2, no
    // listener.
    Bus.Detach(7);
    T.Op.Answer(ButtonOk);
    const double before = T.Time.Now();
    EXPECT_EQ(GpibQuery(Ctx, Handle, "ID?"), "");
    EXPECT_TRUE(Ctx.State.LastSendFailed);
    EXPECT_EQ(Driver.CountOf("ibrd"), 0);
    // The pause is still taken after the failed write; only the read is left out.
    EXPECT_NEAR(T.Time.Now() - before, 0.1, 1e-6);
    const auto messages = T.Op.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text,
        "No listener on write function.\nSelect OK to continue or Cancel to terminate program.");
    EXPECT_EQ(messages[0].Title, "GPIB ERROR # 2");
    EXPECT_EQ(messages[0].Style, 49);

    // The next good send clears the flag again.
    Bus.Attach(7, Device);
    GpibSend(Ctx, Handle, "*CLS");
    EXPECT_FALSE(Ctx.State.LastSendFailed);
}

TEST_F(Io, CancelAfterADriverErrorEndsTheProgram)
{
    Bus.Detach(7);
    T.Op.Answer(ButtonCancel);
    EXPECT_THROW(GpibSend(Ctx, Handle, "*RST"), ProgramEnded);
}

TEST_F(Io, HandleZeroIsRefusedEverywhere)
{
    // Wrapped as callables so that one loop can hold all three entry points to the same message
    // and the same end of the program.
    const std::function<void()> calls[] = {
        [&] { GpibSend(Ctx, 0, "*RST"); },
        [&] { GpibReceive(Ctx, 0); },
        [&] { GpibQuery(Ctx, 0, "ID?"); },
    };
    for (const auto& call : calls) {
        T.Op.ClearCalls();
        const auto before = Driver.Calls().size();
        EXPECT_THROW(call(), ProgramEnded);
        // The refusal comes before the bus is touched: not one driver call is added.
        EXPECT_EQ(Driver.Calls().size(), before);
        const auto messages = T.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, "Device not configured.\n\nCorrect problem and restart.");
        EXPECT_EQ(messages[0].Title, "Device Error");
        EXPECT_EQ(messages[0].Style, 16);
    }
}

TEST_F(Io, TextCrossesTheBusAsLatin1)
{
    GpibSend(Ctx, Handle, QString::fromUtf8("MEAS:UNIT \u00B5s \u00B1"));
    ASSERT_EQ(Device->Received.size(), 1u);
    // The micro sign is the single byte B5 here; as UTF-8 it would cross the bus as the two bytes
    // C2 B5.
    EXPECT_EQ(Device->Received[0], QByteArray("MEAS:UNIT \xB5s \xB1"));
    EXPECT_EQ(
        FromBus(ToBus(QString::fromUtf8("\u00B5\u00B1\u00E9"))), QString::fromUtf8("\u00B5\u00B1\u00E9"));
}

struct ErrorText {
    int Code;
    QString Text;
    QString Title;
};

TEST(GpibCheckError, ShowsTheTextOfEveryErrorCode)
{
    // Codes with no text of their own, negative ones included, fall back to "Unknown error." The
    // title leaves one place for the sign: a blank for 2 gives "# 2", and -3 gives "#-3".
    const ErrorText cases[] = {
        { 0, "Operating system error.", "GPIB ERROR # 0" },
        { 1, "Function requires GPIB board to be CIC.", "GPIB ERROR # 1" },
        { 2, "No listener on write function.", "GPIB ERROR # 2" },
        { 3, "GPIB board not addressed correctly.", "GPIB ERROR # 3" },
        { 4, "Invalid argument to function call.", "GPIB ERROR # 4" },
        { 5, "GPIB board not system controller as required.", "GPIB ERROR # 5" },
        { 6, "I/O operation aborted - timeout.", "GPIB ERROR # 6" },
        { 7, "Non-existent GPIB board.", "GPIB ERROR # 7" },
        { 8, "Unknown error.", "GPIB ERROR # 8" },
        { 9, "Unknown error.", "GPIB ERROR # 9" },
        { 10, "Asynchronous I/O in progress.", "GPIB ERROR # 10" },
        { 11, "No capability for operation.", "GPIB ERROR # 11" },
        { 12, "File system error.", "GPIB ERROR # 12" },
        { 13, "Unknown error.", "GPIB ERROR # 13" },
        { 14, "GPIB bus eror.", "GPIB ERROR # 14" },
        { 15, "Serial poll status queue owerflow.", "GPIB ERROR # 15" },
        { 16, "SRQ stuck in on position.", "GPIB ERROR # 16" },
        { 17, "Unknown error.", "GPIB ERROR # 17" },
        { 19, "Unknown error.", "GPIB ERROR # 19" },
        { 20, "Table problem.", "GPIB ERROR # 20" },
        { 21, "Unknown error.", "GPIB ERROR # 21" },
        { -3, "Unknown error.", "GPIB ERROR #-3" },
    };
    for (const ErrorText& c : cases) {
        // A fresh context for each code, so that neither the failure flag nor a message is carried
        // over from the code before.
        TestContext t;
        SimBus bus(t.Time);
        FaultDriver driver(bus);
        t.Ctx.Driver = &driver;
        driver.FailCall("ibwrt", c.Code);
        // GpibCheckError takes no status argument; it judges the driver's latest call, so the
        // failing write has to come directly before it.
        driver.ibwrt(1, "X");
        GpibCheckError(t.Ctx);
        const auto messages = t.Op.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.Code;
        EXPECT_EQ(messages[0].Text, c.Text + "\nSelect OK to continue or Cancel to terminate program.")
            << c.Code;
        EXPECT_EQ(messages[0].Title, c.Title);
        EXPECT_EQ(messages[0].Style, 49);
        EXPECT_TRUE(t.Ctx.State.LastSendFailed);
    }
}

TEST(GpibCheckError, SaysNothingWhenTheLastCallSucceeded)
{
    TestContext t;
    SimBus bus(t.Time);
    t.Ctx.Driver = &bus;
    // Nothing is attached to this bus: opening a handle and setting its time-out succeed without a
    // listener.
    int ud = bus.ibdev(0, 1, 0, Gpib::T1s, 1, 0);
    bus.ibtmo(ud, Gpib::T3s);
    GpibCheckError(t.Ctx);
    EXPECT_TRUE(t.Op.Messages().empty());
    EXPECT_FALSE(t.Ctx.State.LastSendFailed);
}

// A clock whose sleeps come back early, as a real sleep may after a signal,
// and which starts a moment before midnight on a wall clock.
class EarlyWakeClock : public Clock {
public:
    // A wait of 0.5 s from here ends at 86400.4, past the 86400 seconds of a day, where a
    // time-of-day clock would jump back to zero.
    double Current = 86399.9;
    int Sleeps = 0;
    int Reads = 0;
    double Now() const override
    {
        // Now is const in the base class, so counting the reads needs the cast; it is allowed
        // because the test's clock object is not const.
        ++const_cast<EarlyWakeClock*>(this)->Reads;
        return Current;
    }
    void Sleep(double seconds) override
    {
        ++Sleeps;
        // Long sleeps return at half time, short ones in full, so the wait can finish. From 0.5 s
        // the rest shrinks to 0.25, 0.125 and on to about 0.008 after six sleeps, and the seventh
        // completes it.
        Current += seconds > 0.01 ? seconds / 2 : seconds;
    }
};

TEST(Delay, WaitsTheWholeTimeThroughTheClockWithoutSpinning)
{
    TestContext t;
    EarlyWakeClock clock;
    t.Ctx.Time = &clock;
    const double start = clock.Current;
    Delay(t.Ctx, 0.5f);
    EXPECT_GE(clock.Current - start, 0.5);
    EXPECT_LT(clock.Current - start, 0.52);
    // Each round sleeps for the rest: a handful of sleeps, not a spin.
    EXPECT_LE(clock.Sleeps, 10);
    // Allows two clock reads per sleep and two more around the loop.
    EXPECT_LE(clock.Reads, 2 * clock.Sleeps + 2);
}

TEST(Delay, NonPositiveOrInvalidRequestsReturnAtOnce)
{
    TestContext t;
    const double before = t.Time.Now();
    for (float seconds :
        { 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        Delay(t.Ctx, seconds);
    EXPECT_EQ(t.Time.Now(), before);
    // A valid request afterwards shows that the clock does move; 2.5 is exact as a float, so no
    // tolerance is needed.
    Delay(t.Ctx, 2.5f);
    EXPECT_DOUBLE_EQ(t.Time.Now() - before, 2.5);
}

} // namespace

/*
 * Runs the VXI-11 driver against an emulated gateway over loopback TCP and checks both sides: the
 * status, counts and errors the driver reports, and the calls the gateway recorded. The shared
 * fixture puts two scripted devices on a simulated bus, starts the gateway on it and opens a
 * driver with a handle for address 5. Parameterized suites derive from that fixture to repeat one
 * scenario over error codes, discovery methods and ways of losing the gateway. The remaining tests
 * do without it and cover opening, target parsing, time-out codes and the XDR, record and reply
 * layers directly. Device links are made on first use, so a test that sets up a failure must know
 * whether the link already exists.
 */
#include "gpib/drivers/Vxi11Driver.h"
#include "Vxi11Emulator.h"
#include "WaitCases.h"
#include "core/Clock.h"
#include "gpib/DriverChoice.h"
#include "gpib/drivers/Vxi11Channel.h"
#include "gpib/drivers/Vxi11Protocol.h"
#include "sim/SimBus.h"
#include "support/TestDevices.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The scope's answer as it is read from the bus: the text given to the device in the fixture plus
// the CR LF that the device's side adds.
const QByteArray ScopeId = "ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e\r\n";

// A bus with two devices behind the emulated gateway, reached over loopback.
struct GatewayFixture : ::testing::Test {
    VirtualClock Clock;
    // Declared after the clock it refers to; the later members build on the earlier ones, and
    // destruction runs the other way.
    SimBus Bus { Clock };
    std::shared_ptr<ScriptDevice> Scope = std::make_shared<IdDevice>("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e");
    std::shared_ptr<ScriptDevice> Generator = std::make_shared<IdDevice>("ID SONY/TEK,SG5030,V1.0");
    std::unique_ptr<Vxi11Emulator> Gateway;
    // Declared after the gateway so that it is destroyed first, while there is still somebody to
    // take the calls that give its links back.
    std::unique_ptr<Vxi11Driver> Driver;
    // Handle for the scope at address 5, set by Open; -1 until then.
    int Ud = -1;

    // The devices go on the bus before the driver opens. Port 0 lets the system choose a free
    // port, which Open then asks the gateway for, so parallel runs do not collide.
    void SetUp() override
    {
        Bus.Attach(5, Scope);
        Bus.Attach(9, Generator);
        Gateway = std::make_unique<Vxi11Emulator>(Bus);
        QString error;
        ASSERT_TRUE(Gateway->Listen(0, &error)) << error.toStdString();
        Open();
    }

    // A failed ASSERT here returns from this helper alone. It is the last step of SetUp, and
    // googletest skips the test body after a fatal failure in SetUp, so no test runs with a null
    // Driver.
    void Open()
    {
        auto opened = Vxi11Driver::Open(QStringLiteral("127.0.0.1:%1").arg(Gateway->Port()));
        ASSERT_TRUE(opened.Driver) << opened.Error.toStdString();
        Driver = std::move(opened.Driver);
        // Board 0, primary address 5, no secondary address, 1 s time-out, END sent with the last
        // byte of a write, no end character.
        Ud = Driver->ibdev(0, 5, 0, Gpib::T1s, 1, 0);
        ASSERT_GT(Ud, 0);
    }

    // Checks no status itself: a failed write or read shows as data that does not match. What
    // remains in Driver->Status() afterwards belongs to the read, which callers rely on.
    QByteArray Query(const QByteArray& command)
    {
        Driver->ibwrt(Ud, command);
        QByteArray data;
        Driver->ibrd(Ud, data, 4096);
        return data;
    }

    static std::vector<int16_t> AllAddresses()
    {
        std::vector<int16_t> addresses;
        for (int16_t a = 0; a <= 30; ++a)
            addresses.push_back(a);
        // NOADDR is the end mark of a 488.2 address list; the primary addresses before it run from
        // 0 to 30.
        addresses.push_back(Gpib::NOADDR);
        return addresses;
    }
};

TEST_F(GatewayFixture, OpensTheInterfaceLinkAndNamesTheGateway)
{
    // The whole list is compared: Open has already made a handle for address 5, yet no link for it
    // was created, so ibdev alone costs no call to the gateway.
    EXPECT_EQ(Gateway->Calls(), QStringList { QStringLiteral("create_link gpib0") });
    EXPECT_EQ(Driver->CaptionNote(), QStringLiteral("LAN gateway 127.0.0.1"));
    EXPECT_EQ(Driver->Name(),
        QStringLiteral("VXI-11 core channel 127.0.0.1:%1, interface gpib0").arg(Gateway->Port()));
    EXPECT_FALSE(Driver->IsSimulated());
    EXPECT_TRUE(Driver->LinkError().isEmpty());
}

TEST_F(GatewayFixture, QueryLinksTheDeviceOnceAndReadsToEnd)
{
    EXPECT_EQ(Query("ID?\n"), ScopeId);
    EXPECT_TRUE(Driver->Status().ibsta & Gpib::END);
    EXPECT_FALSE(Driver->Status().ibsta & Gpib::ERR);
    // The count includes the CR LF, as it is the bytes transferred and not the length of the text.
    EXPECT_EQ(Driver->Status().ibcnt, ScopeId.size());
    ASSERT_FALSE(Scope->Received.empty());
    EXPECT_EQ(Scope->Received.back(), QByteArray("ID?\n"));
    EXPECT_EQ(Query("ID?\n"), ScopeId);
    // One link for the address, made on first use; the write ended the message.
    EXPECT_EQ(Gateway->Calls().filter(QStringLiteral("create_link gpib0,5")).size(), 1);
    EXPECT_EQ(Gateway->Messages(), (std::vector<QByteArray> { "ID?\n", "ID?\n" }));
}

TEST_F(GatewayFixture, SecondaryAddressIsPartOfTheDeviceName)
{
    // A secondary address is passed as 0x60 plus its number, so 0x62 is secondary 2 and appears as
    // ",2" in the link's name.
    const int ud = Driver->ibdev(0, 9, 0x62, Gpib::T1s, 1, 0);
    ASSERT_GT(ud, 0);
    // The write is what creates the link; its own result does not matter here.
    Driver->ibwrt(ud, "ID?\n");
    EXPECT_TRUE(Gateway->Calls().contains(QStringLiteral("create_link gpib0,9,2")));
}

TEST_F(GatewayFixture, ShortBufferLeavesTheRestForTheNextReadWithEndOnTheLast)
{
    Driver->ibwrt(Ud, "ID?\n");
    QByteArray first;
    QByteArray rest;
    Driver->ibrd(Ud, first, 10);
    EXPECT_EQ(first, QByteArray("ID TEK/TDS"));
    // A buffer filled before the message ends is neither an end nor an error: 10 bytes were asked
    // for and 10 came, so the caller must read on until END.
    EXPECT_FALSE(Driver->Status().ibsta & (Gpib::END | Gpib::ERR));
    Driver->ibrd(Ud, rest, 4096);
    EXPECT_EQ(first + rest, ScopeId);
    EXPECT_TRUE(Driver->Status().ibsta & Gpib::END);
}

TEST_F(GatewayFixture, BinaryDataRoundTripsInPiecesWithEndOnTheLastOnly)
{
    // Set before the first write, because a link learns the largest accepted piece when it is
    // created, and the link for address 5 does not exist yet.
    Gateway->SetMaxReceive(1024);
    QByteArray binary;
    // The pattern runs through all 256 byte values, zero, CR and LF included, so a byte treated as
    // text or as a terminator on the way would show in the comparison.
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>(i % 256);
    // The device answers this very message with the same bytes, so one write and one read cover
    // both directions.
    Scope->Reply(binary, binary);
    Driver->ibwrt(Ud, binary);
    ASSERT_FALSE(Driver->Status().ibsta & Gpib::ERR);
    EXPECT_EQ(Driver->Status().ibcnt, binary.size());
    // Five pieces of at most what the link takes, one message on the device.
    EXPECT_EQ(Gateway->Calls().filter(QStringLiteral("device_write")).size(), 5);
    EXPECT_LE(Gateway->LargestWrite(), 1024);
    ASSERT_FALSE(Scope->Received.empty());
    EXPECT_EQ(Scope->Received.back(), binary);
    QByteArray back;
    // Room for 65536 bytes, far more than the 5000 expected, so it is the end of the message that
    // finishes the read and not a full buffer.
    Driver->ibrd(Ud, back, 1 << 16);
    EXPECT_EQ(back, binary);
    EXPECT_TRUE(Driver->Status().ibsta & Gpib::END);
}

TEST_F(GatewayFixture, WriteWithoutEndLeavesTheMessageOpen)
{
    // A second handle on the same address, but with END switched off: its write delivers bytes
    // without finishing the message.
    const int ud = Driver->ibdev(0, 5, 0, Gpib::T1s, 0, 0);
    Driver->ibwrt(ud, "ID");
    EXPECT_TRUE(Scope->Received.empty());
    // The fixture's handle does send END, so the device now gets the joined bytes of both handles
    // as one message.
    Driver->ibwrt(Ud, "?\n");
    ASSERT_EQ(Scope->Received.size(), 1u);
    EXPECT_EQ(Scope->Received.back(), QByteArray("ID?\n"));
}

TEST_F(GatewayFixture, ReadOnTheEndCharacterStopsThere)
{
    // The low byte is the end character and EosReadBit makes reads stop at it. The character
    // itself is delivered as the last byte.
    const int ud = Driver->ibdev(0, 5, 0, Gpib::T1s, 1, Gpib::EosReadBit | '/');
    Driver->ibwrt(ud, "ID?\n");
    QByteArray data;
    Driver->ibrd(ud, data, 4096);
    EXPECT_EQ(data, QByteArray("ID TEK/"));
    // Stopping at the end character is reported as END although the device still has more to say.
    EXPECT_TRUE(Driver->Status().ibsta & Gpib::END);
    // The unread rest belongs to the device and not to the handle, so the fixture's handle, which
    // has no end character, picks it up.
    Driver->ibrd(Ud, data, 4096);
    EXPECT_EQ(data, QByteArray("TDS 754D,CF:91.1CT,FV:v4.2e\r\n"));
}

TEST_F(GatewayFixture, ReadWithoutAnswerTimesOutAndTheGatewayStays)
{
    QByteArray data;
    // No command was sent, so the device has nothing to say and the read lasts for the handle's 1
    // s time-out.
    const int status = Driver->ibrd(Ud, data, 100);
    EXPECT_TRUE(status & Gpib::ERR);
    EXPECT_TRUE(status & Gpib::TIMO);
    EXPECT_EQ(Driver->Status().iberr, Gpib::EABO);
    EXPECT_TRUE(data.isEmpty());
    // A time-out concerns one call. Treating it as a lost gateway would make the query below fail.
    EXPECT_TRUE(Driver->LinkError().isEmpty());
    EXPECT_EQ(Query("ID?\n"), ScopeId);
}

TEST_F(GatewayFixture, WriteToNobodyIsNoListener)
{
    // Moves the handle to an address where the fixture attached nothing.
    Driver->ibpad(Ud, 7);
    const int status = Driver->ibwrt(Ud, "ID?\n");
    EXPECT_TRUE(status & Gpib::ERR);
    EXPECT_EQ(Driver->Status().iberr, Gpib::ENOL);
    EXPECT_TRUE(Driver->LinkError().isEmpty());
}

TEST_F(GatewayFixture, SerialPollClearAndGoToLocal)
{
    Scope->SetStatusBits(0x10);
    char spr = 0;
    EXPECT_FALSE(Driver->ibrsp(Ud, &spr) & Gpib::ERR);
    EXPECT_EQ(static_cast<unsigned char>(spr), 0x10);
    // Exactly one: a second poll for the same ibrsp would matter, since a serial poll can change a
    // device's state.
    EXPECT_EQ(Scope->Polls, 1);

    EXPECT_FALSE(Driver->ibclr(Ud) & Gpib::ERR);
    EXPECT_EQ(Scope->Clears, 1);
    // DevClear names board and address directly and needs no handle. Its result is read from
    // Status().
    Driver->DevClear(0, 9);
    EXPECT_FALSE(Driver->Status().ibsta & Gpib::ERR);
    EXPECT_EQ(Generator->Clears, 1);
    EXPECT_FALSE(Driver->ibloc(Ud) & Gpib::ERR);
    EXPECT_EQ(Scope->Locals, 1);
    for (const char* call : { "device_readstb", "device_clear", "device_local" })
        EXPECT_TRUE(Gateway->Calls().contains(QString::fromLatin1(call))) << call;

    // Nobody at 7: the poll times out.
    Driver->ibpad(Ud, 7);
    EXPECT_TRUE(Driver->ibrsp(Ud, &spr) & Gpib::TIMO);
}

TEST_F(GatewayFixture, ServiceRequestIsSeenByTheWait)
{
    Scope->RaiseService();
    // RQS ends the wait when the device asks for service; TIMO in the mask bounds it by the
    // handle's time-out.
    EXPECT_TRUE(Driver->ibwait(Ud, Gpib::TIMO | Gpib::RQS) & Gpib::RQS);
}

// Adds nothing but the parameter. SetUp runs for every case, so each starts with its own bus,
// gateway and driver.
class GatewayWait : public GatewayFixture, public ::testing::WithParamInterface<WaitCase> { };

// A wait for service polls the device until it asks or the handle's time-out passes.
TEST_P(GatewayWait, PollsUntilServiceOrTheTimeOut)
{
    CheckWait(*Driver, Bus, GetParam());
}

// The case's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, GatewayWait, ::testing::ValuesIn(WaitCases),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.Name); });

TEST_F(GatewayFixture, LinkOfAnAddressNobodyUsesGoesBack)
{
    Driver->ibwrt(Ud, "ID?\n");
    EXPECT_EQ(Gateway->OpenLinks(), 2); // the interface and address 5
    // This was the last handle on address 5, so its link is destroyed at once. None is made for 9
    // until the write below, which is why the count drops from 2 to 1.
    Driver->ibpad(Ud, 9);
    EXPECT_EQ(Gateway->OpenLinks(), 1);
    EXPECT_TRUE(Gateway->Calls().contains(QStringLiteral("destroy_link")));
    Driver->ibwrt(Ud, "ID?\n");
    ASSERT_FALSE(Generator->Received.empty());
    EXPECT_EQ(Generator->Received.back(), QByteArray("ID?\n"));
    // Closing the driver gives back every link.
    Driver.reset();
    EXPECT_EQ(Gateway->OpenLinks(), 0);
}

// Selects the driver call that meets the gateway's error in GatewayErrors.
enum class Operation { Write, Read, Poll, Clear, Local };

// One gateway error met by one driver call, with the result the caller must see.
struct GatewayErrorCase {
    const char* Name;
    int32_t Code;
    Operation Call;
    int Iberr;
    // Whether TIMO is expected. It cannot be told from Iberr: EABO comes with it after a time-out
    // and without it after an abort.
    bool TimedOut;
};

// Found by googletest through the argument's namespace, so it must stay beside the type; without
// it a failing case is printed as raw bytes.
void PrintTo(const GatewayErrorCase& c, std::ostream* os)
{
    *os << c.Name;
}

class GatewayErrors : public GatewayFixture, public ::testing::WithParamInterface<GatewayErrorCase> { };

// The gateway's own error codes become the device layer's; the gateway
// itself stays usable.
TEST_P(GatewayErrors, MapOntoTheDeviceLayersErrors)
{
    const GatewayErrorCase& c = GetParam();
    Driver->ibwrt(Ud, "ID?\n"); // the link exists
    QByteArray data;
    // Taking the answer leaves nothing pending, so the query at the end reads its own answer and
    // not this one.
    Driver->ibrd(Ud, data, 4096);
    // Set after the link exists, so that the error meets the operation under test and not the
    // link's creation.
    Gateway->FailWith(c.Code);
    char spr = 0;
    int status = 0;
    switch (c.Call) {
    case Operation::Write:
        status = Driver->ibwrt(Ud, "ID?\n");
        break;
    case Operation::Read:
        status = Driver->ibrd(Ud, data, 4096);
        break;
    case Operation::Poll:
        status = Driver->ibrsp(Ud, &spr);
        break;
    case Operation::Clear:
        status = Driver->ibclr(Ud);
        break;
    case Operation::Local:
        status = Driver->ibloc(Ud);
        break;
    }
    EXPECT_TRUE(status & Gpib::ERR);
    EXPECT_EQ(Driver->Status().iberr, c.Iberr);
    EXPECT_EQ(bool(status & Gpib::TIMO), c.TimedOut);
    // An error reply is still an answer, so the gateway must not be marked as lost.
    EXPECT_TRUE(Driver->LinkError().isEmpty());
    // The same driver goes on without being opened again.
    Gateway->FailWith(Vxi11::NoError);
    EXPECT_EQ(Query("ID?\n"), ScopeId);
}

// The operation matters as well as the code: the same IoError means no listener for a write, but a
// bus error for a read.
INSTANTIATE_TEST_SUITE_P(Codes, GatewayErrors,
    ::testing::Values(
        GatewayErrorCase { "WriteTimeout", Vxi11::IoTimeout, Operation::Write, Gpib::EABO, true },
        GatewayErrorCase { "ReadTimeout", Vxi11::IoTimeout, Operation::Read, Gpib::EABO, true },
        GatewayErrorCase { "PollTimeout", Vxi11::IoTimeout, Operation::Poll, Gpib::EABO, true },
        GatewayErrorCase { "WriteIoError", Vxi11::IoError, Operation::Write, Gpib::ENOL, false },
        GatewayErrorCase { "ReadIoError", Vxi11::IoError, Operation::Read, Gpib::EBUS, false },
        GatewayErrorCase { "ReadAborted", Vxi11::Abort, Operation::Read, Gpib::EABO, false },
        GatewayErrorCase {
            "ClearNotSupported", Vxi11::OperationNotSupported, Operation::Clear, Gpib::ECAP, false },
        GatewayErrorCase { "LocalParameter", Vxi11::ParameterError, Operation::Local, Gpib::EARG, false },
        GatewayErrorCase { "WriteLocked", Vxi11::DeviceLocked, Operation::Write, Gpib::EDVR, false },
        GatewayErrorCase { "ReadInvalidLink", Vxi11::InvalidLink, Operation::Read, Gpib::EDVR, false }),
    [](const auto& info) { return std::string(info.param.Name); });

struct DiscoveryCase {
    const char* Name;
    // Whether the emulated gateway offers interface commands, which decides how the driver has to
    // search.
    bool Commands;
    const char* Used; // a call the search must make
};

void PrintTo(const DiscoveryCase& c, std::ostream* os)
{
    *os << c.Name;
}

class GatewayDiscovery : public GatewayFixture, public ::testing::WithParamInterface<DiscoveryCase> { };

// With interface commands the search asks the bus (NDAC held by a listener);
// without them every address is polled; either way the same listeners, and
// no probe link stays behind.
TEST_P(GatewayDiscovery, FindsTheListenersAndKeepsNoProbeLink)
{
    const DiscoveryCase& c = GetParam();
    Gateway->OfferInterfaceCommands(c.Commands);
    std::vector<int16_t> found;
    // The last argument is the most listeners to return; three are expected, so it does not cut
    // the result short.
    Driver->FindLstn(0, AllAddresses(), found, 15);
    // Address 0 is found too, although the fixture attaches no device there.
    EXPECT_EQ(found, (std::vector<int16_t> { 0, 5, 9 }));
    EXPECT_EQ(Driver->Status().ibcnt, 3);
    EXPECT_FALSE(Driver->Status().ibsta & Gpib::ERR);
    EXPECT_TRUE(Gateway->Calls().contains(QString::fromLatin1(c.Used))) << c.Used;
    // The interface link and, once polled, the link of the handle's address 5.
    EXPECT_EQ(Gateway->OpenLinks(), c.Commands ? 1 : 2);

    Bus.Detach(5);
    Bus.Detach(9);
    Driver->FindLstn(0, AllAddresses(), found, 15);
    // With both devices off the bus the search ends in an error and not in an empty success.
    EXPECT_EQ(Driver->Status().iberr, Gpib::EBUS);
    EXPECT_TRUE(Driver->LinkError().isEmpty());
}

TEST_P(GatewayDiscovery, InterfaceClearGoesThroughTheInterfaceLink)
{
    const DiscoveryCase& c = GetParam();
    // The same request takes two routes: a device_docmd where interface commands are offered,
    // otherwise a device_clear.
    Gateway->OfferInterfaceCommands(c.Commands);
    Driver->SendIFC(0);
    EXPECT_FALSE(Driver->Status().ibsta & Gpib::ERR);
    EXPECT_TRUE(Gateway->Calls().contains(
        c.Commands ? QStringLiteral("device_docmd 20010") : QStringLiteral("device_clear")));
    EXPECT_FALSE(Driver->ibsre(0, 1) & Gpib::ERR);
}

// The Used text proves the route taken. For polling it is the link of address 30, the last in the
// list, so the search must have gone to the end.
INSTANTIATE_TEST_SUITE_P(Search, GatewayDiscovery,
    ::testing::Values(DiscoveryCase { "InterfaceCommands", true, "device_docmd 20001" },
        DiscoveryCase { "PollEachAddress", false, "create_link gpib0,30" }),
    [](const auto& info) { return std::string(info.param.Name); });

// A closed connection shows as its end or, when the call was sent into it, a reset.
const char* const Closed = "closed the connection|connection was lost";

// One way to lose the gateway. Misbehave is applied to a gateway that has already served the
// opening of the driver.
struct GoneCase {
    const char* Name;
    std::function<void(Vxi11Emulator&)> Misbehave;
    const char* Reason; // a pattern the lost gateway's reason must match
    // The device time-out while it misbehaves: short where the wait is the
    // point, long where only the gateway's own doing may end the call (a
    // loaded machine must not turn a flood into a time-out).
    int16_t Timeout = Gpib::T300ms;
};

void PrintTo(const GoneCase& c, std::ostream* os)
{
    *os << c.Name;
}

class GatewayGone : public GatewayFixture, public ::testing::WithParamInterface<GoneCase> { };

// However the gateway goes, the call that meets it fails with the device
// layer's "no board" error, the reason says what happened, and every later
// call fails at once without a word to the gateway.
TEST_P(GatewayGone, FailsThatCallAndEveryLaterOneAtOnce)
{
    const GoneCase& c = GetParam();
    // A short time-out keeps the silent gateway's wait short: 0.3 s and the margin.
    Driver->ibtmo(Ud, c.Timeout);
    // The interface link is open but address 5 has none yet, so the write below makes two calls:
    // the link's creation and the transfer.
    c.Misbehave(*Gateway);
    QByteArray data;
    EXPECT_TRUE(Driver->ibwrt(Ud, "ID?\n") & Gpib::ERR);
    EXPECT_EQ(Driver->Status().iberr, Gpib::ENEB);
    // Kept to compare later: further failures must not replace the reason that explains the loss.
    const QString reason = Driver->LinkError();
    EXPECT_TRUE(reason.contains(QRegularExpression(QString::fromLatin1(c.Reason)))) << reason.toStdString();
    EXPECT_TRUE(reason.startsWith(QStringLiteral("127.0.0.1:%1: ").arg(Gateway->Port())))
        << reason.toStdString();

    // From here on the gateway must record nothing more, however many driver calls follow.
    const int calls = int(Gateway->Calls().size());
    // Measures real time, not the bus's virtual clock. Seven driver calls follow; if each waited
    // out even the short 0.3 s time-out, they would take 2.1 s and break the limit of 1 s.
    QElapsedTimer timer;
    timer.start();
    char spr = 0;
    std::vector<int16_t> found;
    EXPECT_TRUE(Driver->ibrd(Ud, data, 100) & Gpib::ERR);
    EXPECT_TRUE(Driver->ibrsp(Ud, &spr) & Gpib::ERR);
    EXPECT_TRUE(Driver->ibclr(Ud) & Gpib::ERR);
    EXPECT_TRUE(Driver->ibloc(Ud) & Gpib::ERR);
    // A wait on a lost gateway must report an error at once and not sit out its time-out.
    EXPECT_TRUE(Driver->ibwait(Ud, Gpib::TIMO | Gpib::RQS) & Gpib::ERR);
    Driver->FindLstn(0, AllAddresses(), found, 15);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Driver->Status().iberr, Gpib::ENEB);
    Driver->SendIFC(0);
    EXPECT_EQ(Driver->Status().iberr, Gpib::ENEB);
    EXPECT_EQ(int(Gateway->Calls().size()), calls) << "a lost gateway is not called";
    EXPECT_EQ(Driver->LinkError(), reason) << "the first reason stays";
    // Generous: a lost gateway is never waited for, so these take no time at all.
    EXPECT_LT(timer.elapsed(), 1000);
}

// The seam's BusLost says nothing while the gateway serves, whatever single
// calls fail (a time-out, nobody listening), and the lost gateway's reason
// from the call that met it on.
TEST_P(GatewayGone, BusLostSaysWhyOnlyOnceTheGatewayIsGone)
{
    const GoneCase& c = GetParam();
    Driver->ibtmo(Ud, Gpib::T300ms);
    // Makes the link for address 5, so unlike in the test above, the write after Misbehave is the
    // first call the gateway gets.
    EXPECT_EQ(Query("ID?\n"), ScopeId);
    QByteArray data;
    EXPECT_TRUE(Driver->ibrd(Ud, data, 100) & Gpib::TIMO);
    // A second handle, at an address without a device, gives the other kind of single failure next
    // to the time-out.
    const int nobody = Driver->ibdev(0, 7, 0, Gpib::T300ms, 1, 0);
    EXPECT_TRUE(Driver->ibwrt(nobody, "ID?\n") & Gpib::ERR);
    EXPECT_EQ(Driver->Status().iberr, Gpib::ENOL);
    EXPECT_TRUE(Driver->BusLost().isEmpty()) << Driver->BusLost().toStdString();

    Driver->ibtmo(Ud, c.Timeout);
    c.Misbehave(*Gateway);
    // A query: the write or, for a gateway that goes a call later, the read meets it.
    Driver->ibwrt(Ud, "ID?\n");
    // Holds for every case. With VanishAfter(2) the write is call one and passes, and the read is
    // call two and fails; in the other cases the write has met the loss and the read fails at
    // once.
    EXPECT_TRUE(Driver->ibrd(Ud, data, 100) & Gpib::ERR);
    const QString reason = Driver->BusLost();
    EXPECT_TRUE(reason.startsWith(QStringLiteral("127.0.0.1:%1: ").arg(Gateway->Port())))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QRegularExpression(QString::fromLatin1(c.Reason)))) << reason.toStdString();
    EXPECT_TRUE(Driver->ibwrt(Ud, "ID?\n") & Gpib::ERR);
    EXPECT_EQ(Driver->BusLost(), reason) << "the first reason stays";
}

INSTANTIATE_TEST_SUITE_P(Ways, GatewayGone,
    ::testing::Values(GoneCase { "Vanished", [](Vxi11Emulator& g) { g.Vanish(); }, Closed },
        // Takes the link's creation, then goes in the middle of the write.
        GoneCase { "VanishedMidTransfer", [](Vxi11Emulator& g) { g.VanishAfter(2); }, Closed },
        GoneCase { "Silent", [](Vxi11Emulator& g) { g.Stall(true); }, "did not answer within" },
        GoneCase { "Flooding", [](Vxi11Emulator& g) { g.Flood(true); }, "longer than", Gpib::T30s }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GatewayFixture, GatewayGoneDuringABinaryTransferKeepsTheCountSent)
{
    Gateway->SetMaxReceive(1024);
    Driver->ibwrt(Ud, "ID?\n"); // the link exists
    // With the link in place, each piece is one call: two are taken and the gateway goes during
    // the third.
    Gateway->VanishAfter(3);
    EXPECT_TRUE(Driver->ibwrt(Ud, QByteArray(5000, 'b')) & Gpib::ERR);
    EXPECT_EQ(Driver->Status().iberr, Gpib::ENEB);
    // Two acknowledged pieces of 1024 bytes. The piece under way when the connection broke is not
    // counted, since nothing says it arrived.
    EXPECT_EQ(Driver->Status().ibcnt, 2048);
}

// The emulator program's station lives on while its host, another
// program, waits in real time: what the host waited for has happened.
TEST_F(GatewayFixture, StationOfAnotherProgramsGatewayFollowsRealTime)
{
    Gateway->FollowRealTime(Clock);
    EXPECT_EQ(Query("ID?\n"), ScopeId);
    const double before = Clock.Now();
    // Real sleep during which no call is made, so the station's clock can only move by following
    // real time.
    QThread::msleep(200);
    EXPECT_EQ(Query("ID?\n"), ScopeId);
    // A lower bound alone: the sleep may overrun and the queries take time of their own.
    EXPECT_GE(Clock.Now() - before, 0.2);
}

TEST(Vxi11Open, NoGatewayIsUnavailableWithItsAddress)
{
    // A port nobody listens on: bound, then closed again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so bind picks a free one and getsockname tells
    // which.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(fd);

    const DriverChoice choice = ChooseDriver(QStringLiteral("vxi11:127.0.0.1:%1").arg(port), {});
    EXPECT_EQ(choice.Use, DriverChoice::Kind::Unavailable);
    EXPECT_FALSE(choice.Driver);
    // The message names the gateway first and then the reason, which itself starts with host and
    // port; hence the address appears twice.
    EXPECT_TRUE(choice.Message.contains(QStringLiteral("LAN gateway 127.0.0.1: 127.0.0.1:%1").arg(port)))
        << choice.Message.toStdString();
    EXPECT_TRUE(choice.Message.contains(QStringLiteral("cannot connect"))) << choice.Message.toStdString();

    QString error;
    // Asking the same dead port for a portmapper gives 0, which stands for no port found, and the
    // reason in error.
    EXPECT_EQ(Vxi11::CoreChannelPort(QStringLiteral("127.0.0.1"), port, 1000, &error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("no portmapper"))) << error.toStdString();
}

TEST(Vxi11Open, UnknownInterfaceNameIsRefusedWithTheName)
{
    VirtualClock clock;
    SimBus bus(clock);
    Vxi11Emulator gateway(bus);
    QString error;
    ASSERT_TRUE(gateway.Listen(0, &error));
    // The connection itself succeeds here. The refusal comes from the gateway when the link to the
    // named interface is created, which the recorded call below confirms.
    const DriverChoice choice
        = ChooseDriver(QStringLiteral("vxi11:127.0.0.1:%1/gpib1").arg(gateway.Port()), {});
    EXPECT_EQ(choice.Use, DriverChoice::Kind::Unavailable);
    EXPECT_TRUE(
        choice.Message.contains(QStringLiteral("refused the interface \"gpib1\" (device not accessible)")))
        << choice.Message.toStdString();
    EXPECT_TRUE(gateway.Calls().contains(QStringLiteral("create_link gpib1")));
}

TEST(Vxi11Open, PortmapperNamesTheCoreChannelsPort)
{
    VirtualClock clock;
    SimBus bus(clock);
    Vxi11Emulator gateway(bus);
    QString error;
    ASSERT_TRUE(gateway.Listen(0, &error));
    // The emulator answers as portmapper on the port it serves the core channel on, so the port
    // returned is the one that was asked.
    EXPECT_EQ(
        Vxi11::CoreChannelPort(QStringLiteral("127.0.0.1"), gateway.Port(), 1000, &error), gateway.Port())
        << error.toStdString();
    // Looking up the port creates no link.
    EXPECT_EQ(gateway.Calls(), QStringList { QStringLiteral("getport") });
}

TEST(Vxi11Open, SilentPeerIsNotTakenForAGateway)
{
    // Takes the connection and never says a word.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections for a listening socket without accept being called, so
    // connecting works and it is the absent reply that has to end the attempt.
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket stays open until this returns; closing it earlier would turn the silence into a
    // closed connection.
    auto opened = Vxi11Driver::Open(QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port)));
    ::close(fd);
    EXPECT_FALSE(opened.Driver);
    EXPECT_TRUE(opened.Error.contains(QStringLiteral("did not answer within"))) << opened.Error.toStdString();
}

// A target text and what it parses to. Host, Port and Interface are compared for valid texts; a
// Port of 0 means the text named none.
struct TargetCase {
    const char* Text;
    bool Valid;
    const char* Host;
    int Port;
    const char* Interface;
};

class Vxi11Target : public ::testing::TestWithParam<TargetCase> { };

TEST_P(Vxi11Target, ParsesHostPortAndInterface)
{
    const TargetCase& c = GetParam();
    Vxi11Driver::Target target;
    QString error;
    ASSERT_EQ(Vxi11Driver::ParseTarget(QString::fromLatin1(c.Text), &target, &error), c.Valid)
        << error.toStdString();
    if (!c.Valid) {
        // The error repeats the text as the user would have typed it: "gw:0" gives "vxi11:gw:0: ",
        // and an empty text drops the inner colon and gives "vxi11: ".
        EXPECT_TRUE(error.startsWith(QStringLiteral("vxi11") + (c.Text[0] ? ":" : "")
            + QString::fromLatin1(c.Text).trimmed() + QStringLiteral(": ")))
            << error.toStdString();
        return;
    }
    EXPECT_EQ(target.Host, QString::fromLatin1(c.Host));
    EXPECT_EQ(target.Port, c.Port);
    EXPECT_EQ(target.Interface, QString::fromLatin1(c.Interface));
}

// Brackets keep the colons of an IPv6 host apart from the port, spaces around the text are
// dropped, and an interface left out becomes gpib0. Port 0 and 70000, which is above 65535, are
// refused, as are an empty host and an empty interface.
INSTANTIATE_TEST_SUITE_P(Texts, Vxi11Target,
    ::testing::Values(TargetCase { "192.168.1.40", true, "192.168.1.40", 0, "gpib0" },
        TargetCase { "gw.lab/gpib1", true, "gw.lab", 0, "gpib1" },
        TargetCase { "127.0.0.1:4321", true, "127.0.0.1", 4321, "gpib0" },
        TargetCase { "[::1]:99/hpib7", true, "::1", 99, "hpib7" },
        TargetCase { " gw ", true, "gw", 0, "gpib0" }, TargetCase { "", false, "", 0, "" },
        TargetCase { "gw:port", false, "", 0, "" }, TargetCase { "gw:0", false, "", 0, "" },
        TargetCase { "gw:70000", false, "", 0, "" }, TargetCase { "gw/", false, "", 0, "" },
        TargetCase { "gw/gpib 0", false, "", 0, "" }, TargetCase { "/gpib0", false, "", 0, "" }));

struct IoTimeoutCase {
    int Code;
    uint32_t Ms;
};

class Vxi11IoTimeout : public ::testing::TestWithParam<IoTimeoutCase> { };

TEST_P(Vxi11IoTimeout, IsTheCodesTimeAndTheLongestForNone)
{
    EXPECT_EQ(Vxi11Driver::IoTimeoutMs(GetParam().Code), GetParam().Ms);
}

// TNONE maps to the same 1000000 ms as T1000s: a call to the gateway carries a finite time-out, so
// waiting without one becomes the longest there is.
INSTANTIATE_TEST_SUITE_P(Codes, Vxi11IoTimeout,
    ::testing::Values(IoTimeoutCase { Gpib::T300ms, 300 }, IoTimeoutCase { Gpib::T1s, 1000 },
        IoTimeoutCase { Gpib::T10s, 10000 }, IoTimeoutCase { Gpib::T1000s, 1000000 },
        IoTimeoutCase { Gpib::TNONE, 1000000 }));

// The bytes themselves: XDR items and records as the other side reads them.
TEST(Vxi11Protocol, OpaqueDataIsPaddedToWholeWords)
{
    struct Case {
        QByteArray Data;
        // Size of the encoded item: a length word of 4 bytes plus the data rounded up to a
        // multiple of 4. Five bytes take 4 + 8 = 12, four need no padding and take 8, none take 4.
        int Size;
    };
    for (const Case& c : { Case { "", 4 }, Case { "a", 8 }, Case { "abcd", 8 }, Case { "abcde", 12 } }) {
        Vxi11::XdrWriter out;
        out.Opaque(c.Data);
        EXPECT_EQ(out.Bytes().size(), c.Size) << c.Data.constData();
        QByteArray back;
        Vxi11::XdrReader in(out.Bytes());
        EXPECT_TRUE(in.Opaque(&back, 16));
        EXPECT_EQ(back, c.Data);
        // The padding must be consumed with the data, or the next item would be read from the
        // wrong place.
        EXPECT_TRUE(in.AtEnd());
    }
    // Longer than allowed, or than what is there: refused, and the reader stays bad.
    Vxi11::XdrWriter out;
    out.Opaque("abcdefgh");
    QByteArray back;
    Vxi11::XdrReader tooLong(out.Bytes());
    EXPECT_FALSE(tooLong.Opaque(&back, 4));
    uint32_t word = 0;
    // A refused item leaves the position without meaning, so later reads fail too, even though
    // bytes remain. Callers can therefore read several items and check once.
    EXPECT_FALSE(tooLong.U32(&word));
    // Seven bytes are the length word, which promises eight, and three bytes of data.
    const QByteArray shortened = out.Bytes().left(7);
    Vxi11::XdrReader cut(shortened);
    EXPECT_FALSE(cut.Opaque(&back, 16));
}

TEST(Vxi11Protocol, RecordsAreJoinedAndAnOversizeAnnouncementIsRefusedAtOnce)
{
    // The limit of 100 bytes keeps a peer from making the reader collect an endless message.
    Vxi11::RecordReader reader(100);
    // A message in two fragments, fed a byte at a time.
    const QByteArray first = QByteArray::fromHex("00000003") + "abc";
    // In a fragment's 4-byte header the top bit marks the last fragment and the rest is the
    // length: 00000003 announces 3 bytes with more to come, 80000002 the final 2.
    const QByteArray last = QByteArray::fromHex("80000002") + "de";
    QByteArray message;
    bool complete = false;
    QString error;
    for (const char byte : first + last) {
        // Asked before each byte is fed, so all 13 unfinished states, from no byte to 12, must
        // report no error and no message. A false return is kept for a broken stream.
        ASSERT_TRUE(reader.Next(&message, &complete, &error));
        EXPECT_FALSE(complete);
        reader.Feed(&byte, 1);
    }
    ASSERT_TRUE(reader.Next(&message, &complete, &error));
    EXPECT_TRUE(complete);
    EXPECT_EQ(message, QByteArray("abcde"));

    // Hex 65 is 101, one more than the limit. The header alone is fed, so the refusal cannot
    // depend on the data arriving.
    const QByteArray huge = QByteArray::fromHex("80000065");
    reader.Feed(huge.constData(), huge.size());
    EXPECT_FALSE(reader.Next(&message, &complete, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("longer than 100"))) << error.toStdString();
}

TEST(Vxi11Protocol, ReplyToAnotherCallOrARefusedOneIsNoResult)
{
    QByteArray results;
    QString why;
    // The number 7 ties a reply to its call; the results are handed out when it matches and the
    // call was accepted and succeeded.
    EXPECT_TRUE(Vxi11::ParseReply(Vxi11::ReplyMessage(7, Vxi11::AcceptSuccess, "1234"), 7, &results, &why));
    EXPECT_EQ(results, QByteArray("1234"));
    EXPECT_FALSE(Vxi11::ParseReply(Vxi11::ReplyMessage(8, Vxi11::AcceptSuccess, "1234"), 7, &results, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("another call"))) << why.toStdString();
    EXPECT_FALSE(
        Vxi11::ParseReply(Vxi11::ReplyMessage(7, Vxi11::AcceptProgramUnavailable, {}), 7, &results, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("no VXI-11 core channel"))) << why.toStdString();
    // The right number and the mark of a reply, but cut off before the status: too short to be
    // taken for a success.
    EXPECT_FALSE(Vxi11::ParseReply(QByteArray::fromHex("0000000700000001"), 7, &results, &why));
    // A call carrying the matching number is still not a reply.
    EXPECT_FALSE(Vxi11::ParseReply(Vxi11::CallMessage(7, 1, 1, 1, {}), 7, &results, &why));
}

} // namespace

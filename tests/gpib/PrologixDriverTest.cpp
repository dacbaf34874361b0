#include "gpib/drivers/PrologixDriver.h"
#include "PrologixEmulator.h"
#include "core/Clock.h"
#include "gpib/DriverChoice.h"
#include "sim/SimBus.h"
#include "support/TestDevices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A bus with two devices behind the emulated adapter, reached over loopback.
struct AdapterBench : ::testing::Test {
    VirtualClock Clock;
    SimBus Bus { Clock };
    std::shared_ptr<ScriptDevice> Scope = std::make_shared<IdDevice>("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e");
    std::shared_ptr<ScriptDevice> Generator = std::make_shared<IdDevice>("ID SONY/TEK,SG5030,V1.0");
    std::unique_ptr<PrologixEmulator> Adapter;
    std::unique_ptr<PrologixDriver> Driver;
    int Ud = -1;

    void SetUp() override
    {
        Bus.Attach(5, Scope);
        Bus.Attach(9, Generator);
        Adapter = std::make_unique<PrologixEmulator>(Bus);
        QString error;
        ASSERT_TRUE(Adapter->ListenTcp(0, &error)) << error.toStdString();
        auto opened = PrologixDriver::Open(QStringLiteral("127.0.0.1:%1").arg(Adapter->Port()));
        ASSERT_TRUE(opened.Driver) << opened.Error.toStdString();
        Driver = std::move(opened.Driver);
        Ud = Driver->ibdev(0, 5, 0, Gpib::T1s, 1, 0);
        ASSERT_GT(Ud, 0);
    }

    QByteArray Query(const QByteArray& command)
    {
        Driver->ibwrt(Ud, command);
        QByteArray data;
        Driver->ibrd(Ud, data, 4096);
        return data;
    }
};

TEST_F(AdapterBench, SetsUpControllerModeAndNamesTheAdapter)
{
    const QStringList commands = Adapter->Commands();
    for (const char* expected : { "++mode 1", "++auto 0", "++eoi 1", "++eos 3", "++ver" })
        EXPECT_TRUE(commands.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_EQ(Driver->Version(), QString::fromLatin1(PrologixEmulator::VersionLine));
    EXPECT_TRUE(Driver->Name().startsWith(QStringLiteral("Prologix adapter 127.0.0.1:")));
    EXPECT_FALSE(Driver->IsSimulated());
}

TEST_F(AdapterBench, QueryAddressesTheDeviceAndReadsToEoi)
{
    EXPECT_EQ(Query("ID?\n"), QByteArray("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e\r\n"));
    EXPECT_TRUE(Driver->Status().ibsta & Gpib::END);
    EXPECT_FALSE(Driver->Status().ibsta & Gpib::ERR);
    EXPECT_EQ(Scope->Received.back(), QByteArray("ID?\n"));
    EXPECT_TRUE(Adapter->Commands().contains(QStringLiteral("++addr 5")));
    EXPECT_TRUE(Adapter->Commands().contains(QStringLiteral("++read eoi")));
    // The adapter's read time-out follows the handle's time-out code.
    EXPECT_TRUE(Adapter->Commands().contains(QStringLiteral("++read_tmo_ms 1000")));
}

TEST_F(AdapterBench, ShortBufferHandsOutTheRestWithEndOnTheLastPiece)
{
    Driver->ibwrt(Ud, "ID?\n");
    QByteArray first;
    QByteArray rest;
    Driver->ibrd(Ud, first, 10);
    EXPECT_EQ(first, QByteArray("ID TEK/TDS"));
    EXPECT_FALSE(Driver->Status().ibsta & Gpib::END);
    Driver->ibrd(Ud, rest, 4096);
    EXPECT_EQ(first + rest, QByteArray("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e\r\n"));
    EXPECT_TRUE(Driver->Status().ibsta & Gpib::END);
}

TEST_F(AdapterBench, BinaryDataWithAdapterControlBytesRoundTrips)
{
    // Every byte the adapter treats specially, at the start, middle and end.
    QByteArray binary("+\r\n\x1b");
    binary += QByteArray("#15a+b\r\x1b\nc");
    binary += QByteArray(1, '\0');
    binary += "++ver\n";
    for (int b = 0; b < 256; ++b)
        binary += static_cast<char>(b);
    Scope->Reply(binary, binary);
    Driver->ibwrt(Ud, binary);
    ASSERT_FALSE(Driver->Status().ibsta & Gpib::ERR);
    ASSERT_FALSE(Scope->Received.empty());
    EXPECT_EQ(Scope->Received.back(), binary);
    QByteArray back;
    Driver->ibrd(Ud, back, 4096);
    EXPECT_EQ(back, binary);
}

TEST_F(AdapterBench, QueryWithoutAnswerTimesOut)
{
    QByteArray data;
    const int status = Driver->ibrd(Ud, data, 100);
    EXPECT_TRUE(status & Gpib::ERR);
    EXPECT_TRUE(status & Gpib::TIMO);
    EXPECT_EQ(Driver->Status().iberr, Gpib::EABO);
    EXPECT_TRUE(data.isEmpty());
    // The adapter is still there: the next query works.
    EXPECT_EQ(Query("ID?\n"), QByteArray("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e\r\n"));
}

TEST_F(AdapterBench, SerialPollClearAndLocal)
{
    Scope->SetStatusBits(0x10);
    char spr = 0;
    EXPECT_FALSE(Driver->ibrsp(Ud, &spr) & Gpib::ERR);
    EXPECT_EQ(static_cast<unsigned char>(spr), 0x10);
    EXPECT_EQ(Scope->Polls, 1);

    EXPECT_FALSE(Driver->ibclr(Ud) & Gpib::ERR);
    EXPECT_EQ(Scope->Clears, 1);
    Driver->DevClear(0, 9);
    EXPECT_EQ(Generator->Clears, 1);
    EXPECT_FALSE(Driver->ibloc(Ud) & Gpib::ERR);
    EXPECT_EQ(Scope->Locals, 1);

    // Nobody at 7: the poll times out.
    Driver->ibpad(Ud, 7);
    EXPECT_TRUE(Driver->ibrsp(Ud, &spr) & Gpib::TIMO);
}

TEST_F(AdapterBench, ListenersAreTheAddressesThatAnswerASerialPoll)
{
    std::vector<int16_t> addresses;
    for (int16_t a = 0; a <= 30; ++a)
        addresses.push_back(a);
    addresses.push_back(Gpib::NOADDR);
    std::vector<int16_t> found;
    Driver->FindLstn(0, addresses, found, 15);
    EXPECT_EQ(found, (std::vector<int16_t> { 0, 5, 9 }));
    EXPECT_EQ(Driver->Status().ibcnt, 3);
    EXPECT_FALSE(Driver->Status().ibsta & Gpib::ERR);

    Bus.Detach(5);
    Bus.Detach(9);
    Driver->FindLstn(0, addresses, found, 15);
    EXPECT_EQ(Driver->Status().iberr, Gpib::EBUS);
}

TEST_F(AdapterBench, AdapterGoneFailsEveryCallAtOnce)
{
    Adapter->Vanish();
    const int status = Driver->ibwrt(Ud, "ID?\n");
    EXPECT_TRUE(status & Gpib::ERR);
    EXPECT_EQ(Driver->Status().iberr, Gpib::ENEB);
    EXPECT_FALSE(Driver->LinkError().isEmpty());

    QElapsedTimer timer;
    timer.start();
    QByteArray data;
    EXPECT_TRUE(Driver->ibrd(Ud, data, 100) & Gpib::ERR);
    EXPECT_EQ(Driver->Status().iberr, Gpib::ENEB);
    char spr = 0;
    EXPECT_TRUE(Driver->ibrsp(Ud, &spr) & Gpib::ERR);
    EXPECT_LT(timer.elapsed(), 1000) << "a lost adapter must not be waited for";
}

struct EscapeCase {
    const char* Name;
    QByteArray Data;
    QByteArray Escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PrologixEscape : public ::testing::TestWithParam<EscapeCase> { };

TEST_P(PrologixEscape, PrecedesControlBytesWithEsc)
{
    EXPECT_EQ(PrologixDriver::Escape(GetParam().Data), GetParam().Escaped);
}

INSTANTIATE_TEST_SUITE_P(Bytes, PrologixEscape,
    ::testing::Values(
        // Plain text passes unchanged.
        EscapeCase { "Plain", "CH1:SCALE 1.0E-3", "CH1:SCALE 1.0E-3" },
        // A line end inside data would end the adapter's line early.
        EscapeCase { "LineEnds", "A\r\nB", "A\x1b\r\x1b\nB" },
        // "++" at the start would be taken for an adapter command.
        EscapeCase { "Plus", "++ver", "\x1b+\x1b+ver" },
        // ESC itself must be escaped, or it would swallow the next byte.
        EscapeCase { "Esc", "\x1b\x1b", "\x1b\x1b\x1b\x1b" }, EscapeCase { "Empty", "", "" }),
    [](const auto& info) { return std::string(info.param.Name); });

struct TimeoutCase {
    const char* Name;
    int Code;
    int Ms;
};

class PrologixReadTimeout : public ::testing::TestWithParam<TimeoutCase> { };

TEST_P(PrologixReadTimeout, FollowsTheCodeWithinTheAdapterRange)
{
    EXPECT_EQ(PrologixDriver::ReadTimeoutMs(GetParam().Code), GetParam().Ms);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrologixReadTimeout,
    ::testing::Values(TimeoutCase { "T300ms", Gpib::T300ms, 300 }, TimeoutCase { "T1s", Gpib::T1s, 1000 },
        // The adapter waits at most 3 s; longer codes and "forever" get that.
        TimeoutCase { "T10s", Gpib::T10s, 3000 }, TimeoutCase { "TNONE", Gpib::TNONE, 3000 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PrologixOpen, NoAdapterListeningIsUnavailableWithItsAddress)
{
    // A port just freed: nobody listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(fd);

    const DriverChoice choice = ChooseDriver(QStringLiteral("prologix:127.0.0.1:%1").arg(port), {});
    EXPECT_EQ(choice.Use, DriverChoice::Kind::Unavailable);
    EXPECT_TRUE(choice.Message.contains(QStringLiteral("127.0.0.1:%1").arg(port)))
        << choice.Message.toStdString();
}

TEST(PrologixOpen, SilentPeerIsNotTakenForAnAdapter)
{
    // Listens but never answers "++ver".
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    auto opened = PrologixDriver::Open(QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port)));
    ::close(fd);
    EXPECT_FALSE(opened.Driver);
    EXPECT_TRUE(opened.Error.contains(QStringLiteral("++ver"))) << opened.Error.toStdString();
}

TEST(PrologixOpen, BadTargetsSayWhatIsExpected)
{
    EXPECT_FALSE(PrologixDriver::Open(QString()).Driver);
    EXPECT_TRUE(PrologixDriver::Open(QStringLiteral("host:port")).Error.contains(QStringLiteral("port")));
    EXPECT_FALSE(PrologixDriver::Open(QStringLiteral("/dev/no-such-adapter")).Driver);
}

TEST(PrologixSerial, PseudoTerminalCarriesTheSameProtocol)
{
    // The serial port's own thread needs the application object the programs have.
    int argc = 1;
    char name[] = "test_gpib";
    char* argv[] = { name, nullptr };
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    VirtualClock clock;
    SimBus bus { clock };
    bus.Attach(5, std::make_shared<IdDevice>("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e"));
    PrologixEmulator adapter(bus);
    QString error;
    ASSERT_TRUE(adapter.OpenPty(&error)) << error.toStdString();
    auto opened = PrologixDriver::Open(adapter.PtyPath());
    ASSERT_TRUE(opened.Driver) << opened.Error.toStdString();
    const int ud = opened.Driver->ibdev(0, 5, 0, Gpib::T1s, 1, 0);
    opened.Driver->ibwrt(ud, "ID?\n");
    QByteArray data;
    opened.Driver->ibrd(ud, data, 4096);
    EXPECT_EQ(data, QByteArray("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e\r\n"));
    EXPECT_TRUE(opened.Driver->Name().contains(adapter.PtyPath()));

    adapter.Vanish();
    opened.Driver->ibwrt(ud, "ID?\n");
    opened.Driver->ibrd(ud, data, 4096);
    EXPECT_TRUE(opened.Driver->Status().ibsta & Gpib::ERR);
}

} // namespace

#include "gpib/drivers/PrologixDriver.h"
#include "PrologixEmulator.h"
#include "WaitCases.h"
#include "core/Clock.h"
#include "gpib/DriverChoice.h"
#include "sim/SimBus.h"
#include "support/TestDevices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

// A bus with two devices behind the emulated adapter, reached over loopback.
struct AdapterFixture : ::testing::Test {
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

TEST_F(AdapterFixture, SetsUpControllerModeAndNamesTheAdapter)
{
    const QStringList commands = Adapter->Commands();
    for (const char* expected : { "++mode 1", "++auto 0", "++eoi 1", "++eos 3", "++ver" })
        EXPECT_TRUE(commands.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_EQ(Driver->Version(), QString::fromLatin1(PrologixEmulator::VersionLine));
    EXPECT_TRUE(Driver->Name().startsWith(QStringLiteral("Prologix adapter 127.0.0.1:")));
    EXPECT_FALSE(Driver->IsSimulated());
}

TEST_F(AdapterFixture, QueryAddressesTheDeviceAndReadsToEoi)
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

TEST_F(AdapterFixture, ShortBufferHandsOutTheRestWithEndOnTheLastPiece)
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

TEST_F(AdapterFixture, BinaryDataWithAdapterControlBytesRoundTrips)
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

TEST_F(AdapterFixture, QueryWithoutAnswerTimesOut)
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

TEST_F(AdapterFixture, SerialPollClearAndLocal)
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

TEST_F(AdapterFixture, ListenersAreTheAddressesThatAnswerASerialPoll)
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

class AdapterWait : public AdapterFixture, public ::testing::WithParamInterface<WaitCase> { };

// A wait for service polls the device until it asks or the handle's time-out passes.
TEST_P(AdapterWait, PollsUntilServiceOrTheTimeOut)
{
    CheckWait(*Driver, Bus, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, AdapterWait, ::testing::ValuesIn(WaitCases),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.Name); });

TEST_F(AdapterFixture, AdapterGoneFailsEveryCallAtOnce)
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

struct AdapterGoneCase {
    const char* Name;
    std::function<void(PrologixEmulator&)> Misbehave;
};

void PrintTo(const AdapterGoneCase& c, std::ostream* os)
{
    *os << c.Name;
}

class AdapterGone : public AdapterFixture, public ::testing::WithParamInterface<AdapterGoneCase> { };

// The seam's BusLost says nothing while the adapter serves, a time-out
// included, and the lost adapter's reason from the call that met it on.
TEST_P(AdapterGone, BusLostSaysWhyOnlyOnceTheAdapterIsGone)
{
    EXPECT_EQ(Query("ID?\n"), QByteArray("ID TEK/TDS 754D,CF:91.1CT,FV:v4.2e\r\n"));
    QByteArray data;
    EXPECT_TRUE(Driver->ibrd(Ud, data, 100) & Gpib::TIMO);
    EXPECT_TRUE(Driver->BusLost().isEmpty()) << Driver->BusLost().toStdString();

    GetParam().Misbehave(*Adapter);
    EXPECT_TRUE(Driver->ibwrt(Ud, "ID?\n") & Gpib::ERR);
    const QString reason = Driver->BusLost();
    EXPECT_TRUE(reason.startsWith(QStringLiteral("127.0.0.1:%1: ").arg(Adapter->Port())))
        << reason.toStdString();
    EXPECT_EQ(reason, Driver->LinkError());
    EXPECT_TRUE(Driver->ibrd(Ud, data, 100) & Gpib::ERR);
    EXPECT_EQ(Driver->BusLost(), reason) << "the first reason stays";
}

INSTANTIATE_TEST_SUITE_P(Ways, AdapterGone,
    ::testing::Values(AdapterGoneCase { "Vanished", [](PrologixEmulator& a) { a.Vanish(); } },
        // Takes the addressing, then goes in the middle of the write.
        AdapterGoneCase { "VanishedMidTransfer", [](PrologixEmulator& a) { a.VanishAfter(1); } }),
    [](const auto& info) { return std::string(info.param.Name); });

// An adapter that answers the set-up as it should and then, asked anything,
// talks without ever sending its closing version line: a flood of bytes or a
// trickle of one byte per poll. It gives up on its own only far beyond any
// limit the driver may take (four times the reply cap, or 1500 polls of at
// least 20 ms each), so a driver that waits for it runs into that instead.
class EndlessLink : public PrologixLink {
public:
    enum class Talk { Flood, Trickle };
    static constexpr const char* GaveUp = "the test peer gave up";

    EndlessLink(Talk talk, bool answerSetUp)
        : Mode(talk)
        , SetUp(answerSetUp)
    {
    }

    bool Send(const QByteArray& bytes, QString*) override
    {
        ++*Sends;
        if (SetUp && bytes.contains("++mode 1"))
            Queued = QByteArray(PrologixEmulator::VersionLine) + "\r\n";
        else
            Talking = true;
        return true;
    }

    bool Receive(QByteArray& into, int waitMs, QString* error) override
    {
        if (!Queued.isEmpty()) {
            into += Queued;
            Queued.clear();
            return true;
        }
        if (!Talking && SetUp)
            return true;
        if (Mode == Talk::Flood) {
            if (*Delivered > 4 * PrologixDriver::MaxReplyBytes)
                return Stop(error);
            // Never a line feed, so never a version line.
            into += QByteArray(64 * 1024, 'x');
            *Delivered += 64 * 1024;
            return true;
        }
        if (++Polls > 1500)
            return Stop(error);
        QThread::msleep(static_cast<unsigned long>(std::max(waitMs, 20)));
        into += 'x';
        ++*Delivered;
        return true;
    }

    QString Where() const override { return QStringLiteral("endless peer"); }

    // Shared with the test, which keeps them after the driver owns the link.
    std::shared_ptr<qsizetype> Delivered = std::make_shared<qsizetype>(0);
    std::shared_ptr<int> Sends = std::make_shared<int>(0);

private:
    bool Stop(QString* error)
    {
        *error = QString::fromLatin1(GaveUp);
        return false;
    }

    Talk Mode;
    bool SetUp;
    QByteArray Queued;
    bool Talking = false;
    int Polls = 0;
};

struct EndlessCase {
    const char* Name;
    EndlessLink::Talk Talk;
    int Tmo;
    const char* Reason; // in the lost adapter's reason
};

void PrintTo(const EndlessCase& c, std::ostream* os)
{
    *os << c.Name;
}

class EndlessReply : public ::testing::TestWithParam<EndlessCase> { };

// The read ends at the exchange's limit or the reply cap, whichever the
// adapter reaches, well before the peer itself would stop; the adapter is then
// lost, and every later call fails without a word to it.
TEST_P(EndlessReply, EndsTheExchangeAndLosesTheAdapter)
{
    const EndlessCase& c = GetParam();
    auto link = std::make_unique<EndlessLink>(c.Talk, true);
    const auto delivered = link->Delivered;
    const auto sends = link->Sends;
    auto opened = PrologixDriver::OnLink(std::move(link));
    ASSERT_TRUE(opened.Driver) << opened.Error.toStdString();
    PrologixDriver& driver = *opened.Driver;
    const int ud = driver.ibdev(0, 5, 0, c.Tmo, 1, 0);
    ASSERT_GT(ud, 0);

    QByteArray data;
    EXPECT_TRUE(driver.ibrd(ud, data, 4096) & Gpib::ERR);
    EXPECT_EQ(driver.Status().iberr, Gpib::ENEB);
    EXPECT_TRUE(data.isEmpty());
    const QString reason = driver.LinkError();
    EXPECT_FALSE(reason.contains(QLatin1String(EndlessLink::GaveUp))) << "the driver waited for the peer";
    EXPECT_TRUE(reason.contains(QLatin1String(c.Reason))) << reason.toStdString();
    if (c.Talk == EndlessLink::Talk::Flood) {
        EXPECT_LE(*delivered, PrologixDriver::MaxReplyBytes + 64 * 1024);
    }

    const int sent = *sends;
    const qsizetype before = *delivered;
    char spr = 0;
    EXPECT_TRUE(driver.ibwrt(ud, "ID?\n") & Gpib::ERR);
    EXPECT_EQ(driver.Status().iberr, Gpib::ENEB);
    EXPECT_TRUE(driver.ibrd(ud, data, 4096) & Gpib::ERR);
    EXPECT_TRUE(driver.ibrsp(ud, &spr) & Gpib::ERR);
    EXPECT_TRUE(driver.ibclr(ud) & Gpib::ERR);
    EXPECT_TRUE(driver.ibloc(ud) & Gpib::ERR);
    EXPECT_EQ(driver.Status().iberr, Gpib::ENEB);
    EXPECT_EQ(*sends, sent) << "a lost adapter is not talked to";
    EXPECT_EQ(*delivered, before) << "a lost adapter is not listened to";
    EXPECT_EQ(driver.LinkError(), reason) << "the first reason stays";
}

INSTANTIATE_TEST_SUITE_P(Talk, EndlessReply,
    ::testing::Values(
        // A short time-out keeps the trickle short: its limit is 0.3 s plus the margin.
        EndlessCase { "Trickle", EndlessLink::Talk::Trickle, Gpib::T300ms, "did not end its reply within" },
        // A long time-out: the cap, not the clock, ends the flood.
        EndlessCase { "Flood", EndlessLink::Talk::Flood, Gpib::T10s, "without ending its reply" }),
    [](const auto& info) { return std::string(info.param.Name); });

// Flooded before it ever names itself, the adapter is refused with a reason,
// its bytes not kept beyond the cap.
TEST(PrologixOpen, FloodInsteadOfAVersionLineIsRefused)
{
    auto link = std::make_unique<EndlessLink>(EndlessLink::Talk::Flood, false);
    const auto delivered = link->Delivered;
    auto opened = PrologixDriver::OnLink(std::move(link));
    EXPECT_FALSE(opened.Driver);
    EXPECT_FALSE(opened.Error.contains(QLatin1String(EndlessLink::GaveUp))) << opened.Error.toStdString();
    EXPECT_TRUE(opened.Error.contains(QStringLiteral("++ver"))) << opened.Error.toStdString();
    EXPECT_LE(*delivered, PrologixDriver::MaxReplyBytes + 64 * 1024);
}

struct ExchangeLimitCase {
    const char* Name;
    int Code;
    int Ms;
};

class PrologixExchangeLimit : public ::testing::TestWithParam<ExchangeLimitCase> { };

TEST_P(PrologixExchangeLimit, IsTheTimeOutAndAMargin)
{
    EXPECT_EQ(PrologixDriver::ExchangeLimitMs(GetParam().Code), GetParam().Ms);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrologixExchangeLimit,
    ::testing::Values(ExchangeLimitCase { "T300ms", Gpib::T300ms, 2300 },
        ExchangeLimitCase { "T3s", Gpib::T3s, 5000 }, ExchangeLimitCase { "T10s", Gpib::T10s, 12000 },
        // "Forever" is bounded too: by the longest code.
        ExchangeLimitCase { "TNONE", Gpib::TNONE, 1002000 }),
    [](const auto& info) { return std::string(info.param.Name); });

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

// How a network adapter's name splits, as the backend and the settings
// window both read it: an IPv6 address keeps its colons.
TEST(PrologixOpen, NetworkTargetSplitsIntoHostAndPort)
{
    struct Case {
        const char* Target;
        const char* Host;
        bool HasPort;
        const char* Port;
    };
    const Case cases[] = {
        { "gpib-box.lab", "gpib-box.lab", false, "" },
        { "gpib-box.lab:4001", "gpib-box.lab", true, "4001" },
        { "gpib-box.lab:", "gpib-box.lab", true, "" },
        { "gpib-box.lab:x", "gpib-box.lab", true, "x" },
        { "fe80::1", "fe80::1", false, "" },
        { "[fe80::1]", "fe80::1", false, "" },
        { "[fe80::1]:4001", "fe80::1", true, "4001" },
    };
    for (const Case& c : cases) {
        const auto where = PrologixDriver::SplitNetworkTarget(QString::fromLatin1(c.Target));
        EXPECT_EQ(where.Host, QString::fromLatin1(c.Host)) << c.Target;
        EXPECT_EQ(where.HasPort, c.HasPort) << c.Target;
        EXPECT_EQ(where.Port, QString::fromLatin1(c.Port)) << c.Target;
    }
    // A port that is no number is refused before any connection is tried.
    const auto opened = PrologixDriver::Open(QStringLiteral("127.0.0.1:x"));
    EXPECT_FALSE(opened.Driver);
    EXPECT_TRUE(opened.Error.contains(QStringLiteral("the port is not a number")))
        << opened.Error.toStdString();
}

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

/*
 * Tests how a console notices that a device rejected a message. After a send, the device's status
 * byte is judged by the chosen method; an error value starts the blinking label and leaves the
 * answer unread, and other values let the reading go on. FlaggingDevice supplies chosen status
 * bytes, while a simulated scope shows the same path with a real misspelling. The method must be
 * applied before the send it is meant to check.
 */
#include "sim/StationNetwork.h"
#include "sim/scope/SimScope.h"
#include "support/QStringPrinter.h"
#include "tools/console/ConsoleBus.h"
#include "tools/console/ConsoleFixture.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A device whose status byte after one message is `ErrorByte`, read once by
// the next serial poll.
class FlaggingDevice : public ScriptDevice {
public:
    uint8_t ErrorByte = 0;
    // Only a message that starts with "BAD" raises the byte, so set-up commands leave the status
    // clear. ErrorByte is taken at the moment of the write and must be set before the send.
    void Write(const QByteArray& message) override
    {
        ScriptDevice::Write(message);
        if (message.startsWith("BAD"))
            Pending = ErrorByte;
    }
    uint8_t SerialPoll() override
    {
        // Called for the base's own bookkeeping; its result is dropped in favour of the pending
        // byte.
        ScriptDevice::SerialPoll();
        const uint8_t byte = Pending;
        // Reading clears the byte, so one bad message can flag no more than one poll.
        Pending = 0;
        return byte;
    }
    // Looks without clearing, unlike a serial poll.
    uint8_t PeekStatus() const override { return Pending; }

private:
    uint8_t Pending = 0;
};

struct FlaggingConsole : OpenConsole {
    std::shared_ptr<FlaggingDevice> Flagging;
    // The device is made in the default argument because the base needs it, and bases are
    // initialised before members. Creating it in Flagging's own initialiser would be too late.
    explicit FlaggingConsole(std::shared_ptr<FlaggingDevice> device = std::make_shared<FlaggingDevice>())
        : OpenConsole({}, { { 7, device } })
        , Flagging(device)
    {
    }
};

struct StatusCase {
    const char* Name;
    int Method;
    uint8_t Byte;
    bool Error;
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SyntaxStatusByte : public ::testing::TestWithParam<StatusCase> { };

// The device has an answer ready in every case, so an empty incoming box means that the read was
// skipped and not that there was nothing to read.
TEST_P(SyntaxStatusByte, ErrorValuesStopTheRead)
{
    const StatusCase& p = GetParam();
    FlaggingConsole c;
    c.Flagging->ErrorByte = p.Byte;
    c.Flagging->Reply("BAD?", "ANSWER");
    c.Console.ApplySyntaxCheck(p.Method);
    ASSERT_EQ(c.Console.SyntaxMethod(), p.Method);
    c.SendText(QStringLiteral("BAD?"));
    EXPECT_EQ(c.Console.Blinking(), p.Error);
    EXPECT_EQ(c.Ctx.State.LastSendFailed, p.Error);
    // An error leaves the answer unread; otherwise it is shown as usual.
    EXPECT_EQ(c.Console.Incoming().isEmpty(), p.Error);
    EXPECT_TRUE(c.T.Op.Messages().empty());
}

// The same byte can mean opposite things: 97 is an error for the serial poll and none for the
// registers, and with 96 it is the other way round. The second error value of each method is the
// first plus 16, the message-available bit, so a waiting answer does not hide the error.
INSTANTIATE_TEST_SUITE_P(Console, SyntaxStatusByte,
    ::testing::Values(
        // Serial poll: 97 and 113 flag a command error, 96 does not.
        StatusCase { "serial_poll_97", SyntaxSerialPoll, 97, true },
        StatusCase { "serial_poll_113", SyntaxSerialPoll, 113, true },
        StatusCase { "serial_poll_96", SyntaxSerialPoll, 96, false },
        // Status registers: 96 and 112 are errors, 97 is not.
        StatusCase { "status_registers_96", SyntaxStatusRegisters, 96, true },
        StatusCase { "status_registers_112", SyntaxStatusRegisters, 112, true },
        StatusCase { "status_registers_97", SyntaxStatusRegisters, 97, false }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SyntaxCheck, StatusRegisterSetupAndBlueCaption)
{
    OpenConsole c { 4 };
    c.Console.ApplySyntaxCheck(SyntaxStatusRegisters);
    EXPECT_EQ(c.Device(4).Clears, 1);
    // In the event registers 32 is the command error bit. The 48 is 32 + 16: service is requested
    // for an enabled event or for a waiting answer.
    EXPECT_EQ(c.Device(4).Received, (std::vector<QByteArray> { "DESE 32", "*ESE 32", "*SRE 48" }));
    EXPECT_TRUE(c.Console.AddressBlue(0));
    EXPECT_EQ(c.Ctx.State.SyntaxCheckTable[1], 1);
}

TEST(SyntaxCheck, NoneStopsAllPolling)
{
    OpenConsole c { 4 };
    c.Console.ApplySyntaxCheck(SyntaxSerialPoll);
    c.SendText(QStringLiteral("HEAD 0"));
    EXPECT_GT(c.Device(4).Polls, 0) << "polled before and after the write";
    c.Console.ApplySyntaxCheck(SyntaxNone);
    EXPECT_FALSE(c.Console.AddressBlue(0));
    // The count is taken after the switch to no checking, so polls made while switching are not
    // held against the send.
    const int polls = c.Device(4).Polls;
    c.SendText(QStringLiteral("HEAD 1"));
    EXPECT_EQ(c.Device(4).Polls, polls);
}

TEST(SyntaxCheck, MisspeltCommandToTheScopeBlinksAndNothingIsRead)
{
    // Declared first so that it outlives the scope and the console, which are destroyed before it.
    StationNetwork network;
    QString error;
    auto scope = SimScope::Create(QJsonObject { { "model", "754D" } }, network, &error);
    ASSERT_TRUE(scope) << error.toStdString();
    OpenConsole c({}, { { 1, scope } });
    c.Console.ApplySyntaxCheck(SyntaxStatusRegisters);

    // A waiting answer gives 64 + 16 = 80, without the 32 of an enabled event, so the answer is
    // read as usual.
    c.SendText(QStringLiteral("*IDN?"));
    EXPECT_FALSE(c.Console.Blinking()) << "request service + message available is no error";
    EXPECT_TRUE(c.Console.Incoming().contains(QStringLiteral("TDS"))) << c.Console.Incoming().toStdString();

    // Emptied so that the check below cannot be misled by the earlier answer.
    c.Console.ClearIncomingBox();
    c.SendText(QStringLiteral("HORIZONTL:SCALE?"));
    EXPECT_TRUE(c.Console.Blinking());
    EXPECT_EQ(c.Console.Incoming(), QString());
    EXPECT_TRUE(c.T.Op.Messages().empty()) << "no read, so no time-out";
}

TEST(SyntaxCheck, LabelBlinksSevenTicksAndEndsVisible)
{
    OpenConsole c { 1 };
    c.Console.ShowSyntaxErrorMessage();
    std::vector<bool> shown;
    // The limit of 20 ends the loop if the blinking never stops; the comparison then fails instead
    // of the test hanging.
    while (c.Console.Blinking() && shown.size() < 20) {
        c.Console.BlinkTick();
        shown.push_back(c.Console.SyntaxErrorShown());
    }
    // Odd ticks show the label and even ticks hide it. Seven is odd, so the last tick leaves it
    // visible.
    EXPECT_EQ(shown, (std::vector<bool> { true, false, true, false, true, false, true }));
    EXPECT_EQ(c.Ctx.State.ConsoleStatics.BlinkCount, 0);
    // The next send hides it again.
    c.SendText(QStringLiteral("HEAD 0"));
    EXPECT_FALSE(c.Console.SyntaxErrorShown());
}

} // namespace

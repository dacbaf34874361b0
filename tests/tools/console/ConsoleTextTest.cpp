/*
 * Checks the console's text helpers on fixed inputs, with no bus or console behind them. One
 * parameterised test splits messages of several lengths into labelled lines and follows the
 * message through them piece by piece. The other tests call the helpers for space estimates,
 * queries, line ends, completion, keys, ID answers and status bytes directly.
 */
#include "tools/console/ConsoleText.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

using namespace ConsoleText;

namespace {

// One message and the split it must give; the line lengths add up to Length.
struct BlockCase {
    const char* Name;
    int Length;
    int Address;
    std::vector<int> LineLengths; // message characters per line
};

// GoogleTest finds this through the type's namespace and prints the case's name instead of its raw
// bytes.
void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.Name;
}

class IncomingBlockTest : public ::testing::TestWithParam<BlockCase> { };

TEST_P(IncomingBlockTest, SplitsIntoLabelledLines)
{
    const BlockCase& c = GetParam();
    QString message;
    // The letters repeat every 26 while lines hold 50, so the full lines start differently (A,
    // then Y, then W at 100) and a repeated or swapped piece shows up.
    for (int i = 0; i < c.Length; ++i)
        message += QChar(u'A' + i % 26);
    const QString block = IncomingBlock(message, c.Address);
    // The CR LF at the end leaves one empty last part. An empty block also splits into one empty
    // part, so length 0 passes the check below and is left with no lines.
    QStringList lines = block.split(QStringLiteral("\r\n"));
    ASSERT_TRUE(lines.last().isEmpty()) << "every line ends with CR LF";
    lines.removeLast();
    // Fatal on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.LineLengths.size()));
    int taken = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].left(4), AddressLabel(c.Address) + QStringLiteral(": "));
        EXPECT_EQ(lines[i].mid(4), message.mid(taken, c.LineLengths[i]));
        taken += c.LineLengths[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Console, IncomingBlockTest,
    ::testing::Values(
        // The example: three lines of 50, 50 and 20.
        BlockCase { "hundred_twenty_from_5", 120, 5, { 50, 50, 20 } },
        // Exactly one full line, and no empty line after it.
        BlockCase { "fifty", 50, 12, { 50 } }, BlockCase { "fifty_one", 51, 1, { 50, 1 } },
        // An empty answer shows no line at all.
        BlockCase { "empty", 0, 7, {} }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ConsoleText, AddressLabelIsTwoDigits)
{
    EXPECT_EQ(AddressLabel(5), QStringLiteral("05"));
    EXPECT_EQ(AddressLabel(12), QStringLiteral("12"));
}

TEST(ConsoleText, ByteCountHasOneBlankEachSide)
{
    EXPECT_EQ(ByteCountText(120), QStringLiteral(" 120 "));
    EXPECT_EQ(ByteCountText(0), QStringLiteral(" 0 "));
}

TEST(ConsoleText, NeededRoundsHalvesToEven)
{
    // 25/50 = 0.5 rounds to 0, 75/50 = 1.5 to 2, 125/50 = 2.5 to 2.
    EXPECT_EQ(IncomingNeeded(25), 25 + 6);
    // Each line costs six characters beside its text: two digits, a colon, a blank, CR and LF. The
    // estimate counts one line more than the rounded quotient, here (2 + 1) * 6 = 18.
    EXPECT_EQ(IncomingNeeded(75), 75 + 18);
    EXPECT_EQ(IncomingNeeded(125), 125 + 18);
    // The estimate never falls below what a block really takes.
    for (int length : { 0, 1, 49, 50, 51, 99, 100, 101, 32000 }) {
        // The lengths sit on both sides of a full line, where the number of lines changes.
        const QString message(length, QLatin1Char('x'));
        EXPECT_GE(IncomingNeeded(length), IncomingBlock(message, 1).size()) << length;
    }
}

TEST(ConsoleText, QueryRules)
{
    EXPECT_TRUE(IsQuery(QStringLiteral("ID?")));
    EXPECT_FALSE(IsQuery(QStringLiteral("HEAD 0")));
    EXPECT_EQ(RemoveDoubleQuery(QStringLiteral("ID??")), QStringLiteral("ID"));
    EXPECT_EQ(RemoveDoubleQuery(QStringLiteral("??")), QString());
    // Only the first "??" goes.
    EXPECT_EQ(RemoveDoubleQuery(QStringLiteral("A??B??")), QStringLiteral("AB??"));
    EXPECT_EQ(WithLineEnds(QStringLiteral("*IDN?"), true, true), QStringLiteral("*IDN?\r\n"));
    EXPECT_EQ(WithLineEnds(QStringLiteral("X"), false, true), QStringLiteral("X\n"));
}

TEST(ConsoleText, CompletionMatchesFromTheTopIgnoringCase)
{
    const QStringList list { QStringLiteral("<Help>"), QStringLiteral("ID?"), QStringLiteral("*IDN?"),
        QStringLiteral("INIT") };
    EXPECT_EQ(FindCompletion(list, QStringLiteral("*i")), 2);
    EXPECT_EQ(FindCompletion(list, QStringLiteral("i")), 1);
    EXPECT_EQ(FindCompletion(list, QStringLiteral("<h")), 0);
    EXPECT_EQ(FindCompletion(list, QStringLiteral("Q")), -1);
    // Empty text gives no match, although every entry begins with it.
    EXPECT_EQ(FindCompletion(list, QString()), -1);
    EXPECT_EQ(FindEntryIgnoringCase(list, QStringLiteral("id?")), 1);
}

TEST(ConsoleText, PassiveKeysNeverMatch)
{
    for (int vk : { 8, 9, 13, 16, 20, 32, 35, 39, 46, 112, 127, 144 })
        EXPECT_TRUE(IsPassiveKey(vk)) << vk;
    // Down (40) has its own rule; letters, digits and "?" match.
    for (int vk : { 40, 65, 73, 48, 191 })
        EXPECT_FALSE(IsPassiveKey(vk)) << vk;
    EXPECT_EQ(VirtualKey(Qt::Key_Down), KeyDown);
    EXPECT_EQ(VirtualKey(Qt::Key_I), 73);
}

TEST(ConsoleText, IdAnswerLosesLineEndsAndBlanks)
{
    EXPECT_EQ(CleanIdAnswer(QStringLiteral("  ID TEK/SG5030\r\n      ")), QStringLiteral("ID TEK/SG5030"));
}

TEST(ConsoleText, StatusByteNamesItsBits)
{
    // 0x50 is 0x40 (RQS) plus 0x10 (MAV), named from the higher bit down.
    EXPECT_EQ(StatusByteText(0x50), QStringLiteral("status byte 80 (0x50): RQS MAV"));
    EXPECT_EQ(StatusByteText(0x20), QStringLiteral("status byte 32 (0x20): ESB"));
    EXPECT_EQ(StatusByteText(0), QStringLiteral("status byte 0 (0x00): none"));
}

} // namespace

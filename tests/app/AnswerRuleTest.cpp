#include "app/HeadlessRunner.h"
#include "core/Operator.h"
#include "core/ScriptedOperator.h"

#include <QTextStream>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

// An answer-file rule meets one message of veriscope-run.
struct Case {
    const char* Name;
    const char* Rule;
    int Style;
    int Answer; // what the message gets
    const char* Note; // the line that says the rule was refused; nullptr: none
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.Name;
}

class AnswerRule : public ::testing::TestWithParam<Case> { };

TEST_P(AnswerRule, GetsItsButtonOnlyWhenTheMessageHasIt)
{
    const Case& c = GetParam();
    QString printed;
    QTextStream out(&printed);
    PrintingOperator op(out);
    ASSERT_TRUE(ParseAnswerScript(QString::fromLatin1(c.Rule), op, nullptr));

    EXPECT_EQ(
        op.ShowMessage(QStringLiteral("Connect the probe."), c.Style, QStringLiteral("Setup")), c.Answer);
    out.flush();
    // The record and the bench see the answer given.
    ASSERT_EQ(op.Messages().size(), 1u);
    EXPECT_EQ(op.Messages()[0].Answer, c.Answer);
    EXPECT_TRUE(printed.startsWith(
        QStringLiteral(">> [Setup] style %1 -> %2\n").arg(c.Style).arg(ButtonName(c.Answer))))
        << printed.toStdString();
    if (c.Note) {
        EXPECT_TRUE(
            printed.contains(QStringLiteral(">> Connect the probe.\n") + QLatin1String(c.Note) + "\n"))
            << printed.toStdString();
    } else {
        EXPECT_FALSE(printed.contains(QStringLiteral("is not a button"))) << printed.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, AnswerRule,
    ::testing::Values(
        // The message box has OK alone: Cancel can't be pressed.
        Case { "CancelToOkOnly", "Connect => Cancel", StyleInformation | StyleOk, ButtonOk,
            ">> (Cancel is not a button of this message: its default OK applies)" },
        // Yes/No: the box's default is its right-hand button, No.
        Case { "OkToYesNo", "Connect => OK", StyleQuestion | StyleYesNo, ButtonNo,
            ">> (OK is not a button of this message: its default No applies)" },
        Case { "YesToOkCancel", "Connect => Yes", StyleExclamation | StyleOkCancel, ButtonCancel,
            ">> (Yes is not a button of this message: its default Cancel applies)" },
        Case { "RetryToYesNoCancel", "Connect => 4", StyleCritical | StyleYesNoCancel, ButtonCancel,
            ">> (Retry is not a button of this message: its default Cancel applies)" },
        // Focus bits name the default: button 1 of Yes/No is Yes.
        Case { "CancelToYesNoWithFocusOnYes", "Connect => Cancel", 0x100 | StyleQuestion | StyleYesNo,
            ButtonYes, ">> (Cancel is not a button of this message: its default Yes applies)" },
        // Buttons the message has are given as the rule says.
        Case { "NoToYesNo", "Connect => No", StyleQuestion | StyleYesNo, ButtonNo, nullptr },
        Case { "CancelToOkCancel", "Connect => Cancel", StyleExclamation | StyleOkCancel, ButtonCancel,
            nullptr },
        Case { "AbortToAbortRetryIgnore", "Connect => Abort", StyleAbortRetryIgnore, ButtonAbort, nullptr },
        Case { "OkToOkOnly", "Setup => OK", StyleOk, ButtonOk, nullptr }),
    [](const auto& info) { return std::string(info.param.Name); });

// The buttons a style shows and the one Enter presses, as the message box
// lays them out (right to left).
TEST(MessageButtons, EveryButtonSetAndItsDefault)
{
    struct Row {
        int Style;
        std::array<int, 3> Buttons;
        int Default;
    };
    const Row rows[] = {
        { StyleOk, { ButtonOk, 0, 0 }, ButtonOk },
        { StyleOkCancel, { ButtonCancel, ButtonOk, 0 }, ButtonCancel },
        { StyleAbortRetryIgnore, { ButtonIgnore, ButtonRetry, ButtonAbort }, ButtonIgnore },
        { StyleYesNoCancel, { ButtonCancel, ButtonNo, ButtonYes }, ButtonCancel },
        { StyleYesNo, { ButtonNo, ButtonYes, 0 }, ButtonNo },
        { StyleRetryCancel, { ButtonCancel, ButtonRetry, 0 }, ButtonCancel },
        { StyleQuestion | StyleYesNo, { ButtonNo, ButtonYes, 0 }, ButtonNo },
        // Focus on button 2 of Abort/Retry/Ignore, and on a hidden button.
        { 0x200 | StyleAbortRetryIgnore, { ButtonIgnore, ButtonRetry, ButtonAbort }, ButtonAbort },
        { 0x200 | StyleYesNo, { ButtonNo, ButtonYes, 0 }, ButtonNo },
        // A set the box does not know is a plain OK box.
        { 9, { ButtonOk, 0, 0 }, ButtonOk },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ScriptedOperator::Buttons(row.Style), row.Buttons) << row.Style;
        EXPECT_EQ(ScriptedOperator::DefaultButton(row.Style), row.Default) << row.Style;
        for (int button = 0; button <= 8; ++button) {
            const bool shown = button != 0
                && std::find(row.Buttons.begin(), row.Buttons.end(), button) != row.Buttons.end();
            EXPECT_EQ(ScriptedOperator::HasButton(row.Style, button), shown) << row.Style << " " << button;
        }
    }
}

} // namespace

/*
 * Checks how a program end unwinds, and how the scripted operator used by other tests picks its
 * answers and keeps its status text. EndProgram runs the registered hooks and then leaves by
 * throwing ProgramEnded, so the hook counter is read after the exception is caught.
 */
#include "core/ProgramEnd.h"
#include "support/TestContext.h"

#include <gtest/gtest.h>

TEST(ProgramEnd, RunsTheCloseHooksOnceAndUnwinds)
{
    TestContext t;
    int closed = 0;
    t.Ctx.OnProgramEnd.push_back([&] { ++closed; });
    EXPECT_THROW(EndProgram(t.Ctx), ProgramEnded);
    EXPECT_EQ(closed, 1);
    // The hooks are spent: a second end does not close again.
    EXPECT_THROW(EndProgram(t.Ctx), ProgramEnded);
    EXPECT_EQ(closed, 1);
}

TEST(ScriptedOperator, RulesThenQueueThenAffirmativeFallback)
{
    ScriptedOperator op;
    // The rule answers the first message and leaves the queued Cancel untouched for the second.
    // With the queue empty, the fallback follows the buttons in the style: Yes for 36, OK for 0.
    op.AnswerWhen(QStringLiteral("Log File"), ButtonNo);
    op.Answer(ButtonCancel);
    EXPECT_EQ(
        op.ShowMessage(QStringLiteral("Do you want to create a Log File ?"), 36, QStringLiteral("Log File")),
        ButtonNo);
    EXPECT_EQ(op.ShowMessage(QStringLiteral("Connect"), 65, QStringLiteral("Offset at Zero")), ButtonCancel);
    EXPECT_EQ(op.ShowMessage(QStringLiteral("Sure ?"), 36, QStringLiteral("Adjust")), ButtonYes);
    EXPECT_EQ(op.ShowMessage(QStringLiteral("Note"), 0, QString()), ButtonOk);
    const auto calls = op.Messages();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].Style, 65);
    EXPECT_EQ(calls[1].Title, QStringLiteral("Offset at Zero"));
}

TEST(ScriptedOperator, StatusWindowTextFollowsThePlusRule)
{
    ScriptedOperator op;
    op.ShowInfo(QStringLiteral("Initializing TDS 544A"));
    op.ShowInfo(QStringLiteral("+Please Wait ..."));
    EXPECT_EQ(op.InfoText(), QStringLiteral("Initializing TDS 544A\nPlease Wait ..."));
    op.ShowInfo(QString());
    EXPECT_TRUE(op.InfoText().isEmpty());
    // A leading plus appends after a line break even when the window is empty, which is why the
    // expected text starts with a newline.
    op.ShowInfo(QStringLiteral("+Self Cal in progress"));
    EXPECT_EQ(op.InfoText(), QStringLiteral("\nSelf Cal in progress"));
}

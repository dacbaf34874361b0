/*
 * Checks how a prompt to the operator is shown and how the answer affects the running test. Each
 * case scripts an answer in a fresh TestContext, calls OperatorPrompt, then reads back the
 * recorded message and the shared AbortTest flag. The answer must be scripted before the prompt,
 * which consumes it during the call.
 */
#include "core/OperatorPrompt.h"

#include "core/Operator.h"
#include "support/TestContext.h"

#include <gtest/gtest.h>

namespace {

TEST(OperatorPrompt, InformationStyleTitledWithTheRunningTest)
{
    struct Case {
        MessageStyle Buttons;
        int Answer;
        int Style;
        bool Aborts;
    };
    // The expected style is 64 plus the button set: 1 for OK/Cancel gives 65, 4 for Yes/No gives
    // 68. Only Cancel and No raise the abort flag.
    const Case cases[] = {
        { StyleOk, ButtonOk, 64, false },
        { StyleOkCancel, ButtonOk, 65, false },
        { StyleOkCancel, ButtonCancel, 65, true },
        { StyleYesNo, ButtonYes, 68, false },
        { StyleYesNo, ButtonNo, 68, true },
    };
    for (const auto& c : cases) {
        TestContext t;
        t.Ctx.State.TestName[3] = QStringLiteral("Analog Bandwidth");
        t.Ctx.State.CurrentTest = 3;
        t.Op.Answer(c.Answer);
        OperatorPrompt(t.Ctx, QStringLiteral("Connect the generator to CH1."), c.Buttons);
        const auto messages = t.Op.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, QStringLiteral("Connect the generator to CH1."));
        EXPECT_EQ(messages[0].Style, c.Style);
        EXPECT_EQ(messages[0].Title, QStringLiteral("Analog Bandwidth"));
        EXPECT_EQ(t.Ctx.State.AbortTest.load(), c.Aborts)
            << "buttons " << c.Buttons << " answer " << c.Answer;
    }
}

// A prompt may set the flag but must not clear it, otherwise a later OK would cancel an abort that
// was already requested.
TEST(OperatorPrompt, AnAffirmativeAnswerLeavesAnEarlierAbortAlone)
{
    TestContext t;
    t.Ctx.State.AbortTest = true;
    t.Op.Answer(ButtonOk);
    OperatorPrompt(t.Ctx, QStringLiteral("Set the generator."), StyleOkCancel);
    EXPECT_TRUE(t.Ctx.State.AbortTest.load());
}

TEST(OperatorPrompt, OutsideATestTheTitleIsEmpty)
{
    // The title is looked up by CurrentTest, so numbers that belong to no named test, negative
    // ones included, must give an empty title.
    for (int16_t current : { int16_t(0), int16_t(-1), int16_t(12), int16_t(500) }) {
        TestContext t;
        t.Ctx.State.TestName[0] = QString();
        t.Ctx.State.CurrentTest = current;
        OperatorPrompt(t.Ctx, QStringLiteral("Note"), StyleOk);
        ASSERT_EQ(t.Op.Messages().size(), 1u);
        EXPECT_TRUE(t.Op.Messages()[0].Title.isEmpty()) << current;
    }
}

} // namespace

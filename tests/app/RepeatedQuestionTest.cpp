#include "app/HeadlessRunner.h"
#include "core/Operator.h"

#include <QTextStream>
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace {

constexpr int Limit = RepeatedQuestionGuard::Limit;

const QString TryAgain = QStringLiteral("The frequency is out of limit!\nTry again ?");

struct Case {
    const char* Name;
    int Style;
    const char* Rule; // an answer-file line, or nullptr
    int Asked; // times the question comes in a row
    int Usual; // the answer it gets
    int Stop; // the answer of every Limit-th asking; 0: never stopped
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.Name;
}

class RepeatedQuestion : public ::testing::TestWithParam<Case> { };

TEST_P(RepeatedQuestion, IsStoppedEveryLimitTimesWithItsStopButton)
{
    const Case& c = GetParam();
    QString printed;
    QTextStream out(&printed);
    PrintingOperator op(out);
    if (c.Rule) {
        ASSERT_TRUE(ParseAnswerScript(QString::fromLatin1(c.Rule), op, nullptr));
    }

    std::vector<int> answers;
    for (int i = 0; i < c.Asked; ++i)
        answers.push_back(op.ShowMessage(TryAgain, c.Style, QStringLiteral("Frequency Error")));
    out.flush();

    int stops = 0;
    for (int i = 0; i < c.Asked; ++i) {
        const bool stopped = c.Stop != 0 && (i + 1) % Limit == 0;
        EXPECT_EQ(answers[static_cast<size_t>(i)], stopped ? c.Stop : c.Usual) << "asking " << i + 1;
        stops += stopped ? 1 : 0;
    }
    // The bench and the record see the answer given, not the one replaced.
    const auto messages = op.Messages();
    ASSERT_EQ(messages.size(), static_cast<size_t>(c.Asked));
    for (int i = 0; i < c.Asked; ++i)
        EXPECT_EQ(messages[static_cast<size_t>(i)].Answer, answers[static_cast<size_t>(i)]);

    const QString note = QStringLiteral(">> (the same question %1 times: answered %2)")
                             .arg(Limit)
                             .arg(c.Stop != 0 ? ButtonName(c.Stop) : QString());
    EXPECT_EQ(printed.split(QLatin1Char('\n')).filter(QStringLiteral("(the same question")).size(), stops)
        << printed.toStdString();
    if (stops > 0) {
        // The note follows the stopped message's last line.
        EXPECT_TRUE(printed.contains(QStringLiteral(">> Try again ?\n") + note + QLatin1Char('\n')))
            << printed.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, RepeatedQuestion,
    ::testing::Values(
        // "Try again ?" with No and Cancel: Cancel ends the test; No would
        // go on with a signal known to be wrong.
        Case { "YesNoCancelLoop", StyleCritical | StyleYesNoCancel, nullptr, 30, ButtonYes, ButtonCancel },
        Case { "YesNoLoop", StyleCritical | StyleYesNo, nullptr, 30, ButtonYes, ButtonNo },
        Case { "OkCancelLoop", StyleCritical | StyleOkCancel, nullptr, 30, ButtonOk, ButtonCancel },
        Case { "RetryCancelLoop", StyleCritical | StyleRetryCancel, nullptr, 30, ButtonRetry, ButtonCancel },
        Case { "AbortRetryIgnoreLoop", StyleCritical | StyleAbortRetryIgnore, nullptr, 30, ButtonIgnore,
            ButtonAbort },
        // Every Limit-th asking is stopped again when the question keeps coming.
        Case { "StoppedAgainAndAgain", StyleCritical | StyleYesNo, nullptr, 3 * Limit, ButtonYes, ButtonNo },
        // OK alone can't stop anything: it is left alone.
        Case { "OkOnlyLeftAlone", StyleInformation | StyleOk, nullptr, 3 * Limit, ButtonOk, 0 },
        // A rule of the answer file gets its way until the loop is plain.
        Case { "RuleHonouredFirst", StyleCritical | StyleYesNoCancel, "Try again => Yes", 30, ButtonYes,
            ButtonCancel },
        Case { "RuleNoHonouredFirst", StyleCritical | StyleYesNoCancel, "Try again => No", 30, ButtonNo,
            ButtonCancel },
        // A rule that already stops is never overruled.
        Case { "RuleAlreadyCancels", StyleCritical | StyleOkCancel, "Try again => Cancel", 2 * Limit,
            ButtonCancel, 0 },
        Case { "RuleAlreadyAborts", StyleCritical | StyleAbortRetryIgnore, "Try again => Abort", 2 * Limit,
            ButtonAbort, 0 },
        // Asked fewer times than the limit: untouched.
        Case { "ShortOfTheLimit", StyleCritical | StyleYesNo, nullptr, Limit - 1, ButtonYes, 0 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RepeatedQuestionGuard, CountsOnlyTheSameMessageAnsweredTheSameWayInARow)
{
    struct Asking {
        const char* Title;
        const char* Text;
        int Answer;
    };
    struct Case {
        const char* Name;
        std::vector<std::pair<Asking, int>> Runs; // an asking and how often in a row
        bool Stopped; // the last asking was stopped
    };
    const Asking a { "Frequency Error", "Try again ?", ButtonYes };
    const Asking otherText { "Frequency Error", "Try again ?!", ButtonYes };
    const Asking otherTitle { "Amplitude Error", "Try again ?", ButtonYes };
    const Asking otherAnswer { "Frequency Error", "Try again ?", ButtonNo };
    const Asking note { "I/O Error", "Read cycle failed", ButtonOk }; // OK alone
    const Case cases[] = {
        { "plain loop", { { a, Limit } }, true },
        { "another message in between", { { a, Limit - 1 }, { otherText, 1 }, { a, Limit - 1 } }, false },
        { "another title in between", { { a, Limit - 1 }, { otherTitle, 1 }, { a, Limit - 1 } }, false },
        { "another answer in between", { { a, Limit - 1 }, { otherAnswer, 1 }, { a, Limit - 1 } }, false },
        { "two questions in turn", { { a, 1 }, { otherTitle, 1 }, { a, 1 }, { otherTitle, 1 } }, false },
        { "after an interruption the count starts again", { { a, 3 }, { otherText, 1 }, { a, Limit } },
            true },
        // A bus error note between the askings is part of the loop.
        { "a note in between", { { a, Limit - 1 }, { note, 1 }, { a, 1 } }, true },
        { "notes between every asking", { { a, 1 }, { note, 1 }, { a, 1 }, { note, 1 }, { a, Limit - 2 } },
            true },
    };
    for (const Case& c : cases) {
        RepeatedQuestionGuard guard;
        int last = 0;
        for (const auto& [asking, times] : c.Runs) {
            for (int i = 0; i < times; ++i)
                last = guard.Review(QString::fromLatin1(asking.Title), QString::fromLatin1(asking.Text),
                    asking.Answer == ButtonOk ? StyleExclamation | StyleOk : StyleCritical | StyleYesNoCancel,
                    asking.Answer);
        }
        EXPECT_EQ(guard.Stopped(), c.Stopped) << c.Name;
        EXPECT_EQ(last == ButtonCancel, c.Stopped) << c.Name;
    }
}

TEST(RepeatedQuestionGuard, StopButtonOfEachSet)
{
    const std::pair<int, int> sets[] = {
        { StyleOk, 0 },
        { StyleOkCancel, ButtonCancel },
        { StyleAbortRetryIgnore, ButtonAbort },
        { StyleYesNoCancel, ButtonCancel },
        { StyleYesNo, ButtonNo },
        { StyleRetryCancel, ButtonCancel },
    };
    for (const auto& [set, stop] : sets) {
        EXPECT_EQ(StopButton(set), stop) << set;
        // The title marker does not change the set.
        EXPECT_EQ(StopButton(set | StyleQuestion), stop) << set;
    }
}

} // namespace

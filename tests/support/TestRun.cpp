/*
 * Runs one verification test and keeps what it added to the display, by cutting off the text that
 * was there before. The readers then pick lines from that part by their ending or by their channel
 * label.
 */
#include "support/TestRun.h"

#include "scope/ScopeCatalogue.h"

QStringList TestRun::Ending(const QString& mark) const
{
    QStringList out;
    for (const QString& line : Lines) {
        if (line.endsWith(mark))
            out << line;
    }
    return out;
}

QStringList TestRun::Results() const
{
    QStringList out;
    for (const QString& line : Lines) {
        // PASS is matched without a leading blank so that ">PASS" counts as well.
        if (line.endsWith(QLatin1String("PASS")) || line.endsWith(QLatin1String(" FAIL")))
            out << line;
    }
    return out;
}

QStringList TestRun::OfChannel(const Context& ctx, int channel) const
{
    const QString label = QLatin1Char(' ') + ChannelName(ctx, channel);
    QStringList out;
    for (const QString& line : Lines) {
        if (line.startsWith(label))
            out << line;
    }
    return out;
}

std::string TestRun::Text() const
{
    return Lines.join(QLatin1Char('\n')).toStdString();
}

TestRun RunTest(ModelStation& s, int number)
{
    const QString before = s.Protocol->DisplayText();
    // Cleared first, so a result left by an earlier run can't pass for this one's.
    s.Ctx.State.TestResult[static_cast<size_t>(number)] = 0;
    s.Protocol->RunTest(number);
    TestRun run;
    // The cut by length holds as long as the test only appends to the display.
    run.Lines = s.Protocol->DisplayText().mid(before.size()).split(QStringLiteral("\r\n"));
    run.Result = s.Ctx.State.TestResult[static_cast<size_t>(number)];
    return run;
}

bool IsResultLine(const QString& line)
{
    return line.endsWith(QLatin1String(" PASS")) || line.endsWith(QLatin1String(">PASS"))
        || line.endsWith(QLatin1String(" FAIL"));
}

/*
 * Runs the headless runner inside the test process with its output going to a string, then cuts
 * that string at the status list. The readers make one pass over the part before the cut and use
 * the title mark to know which test a line belongs to.
 */
#include "support/RunnerOutput.h"

#include "app/HeadlessRunner.h"

#include <QSettings>
#include <QTextStream>

namespace {

const QLatin1String TitleMark(" - Test ");

QString TitleOf(const QString& line)
{
    // Callers check for the mark first: without it indexOf gives -1, and left(-1) would return the
    // whole line.
    return line.left(line.indexOf(TitleMark));
}

} // namespace

QStringList RunOutput::EndingWith(const QString& mark) const
{
    QStringList out;
    for (const QString& line : Lines) {
        if (line.endsWith(mark))
            out << line;
    }
    return out;
}

QStringList RunOutput::OfTest(const QString& title) const
{
    QStringList out;
    // Each title line sets the flag anew, so a title that comes up twice yields the lines of both
    // tables.
    bool inside = false;
    for (const QString& line : Lines) {
        if (line.contains(TitleMark))
            inside = line.startsWith(title);
        else if (inside)
            out << line;
    }
    return out;
}

QStringList RunOutput::TestsOfFailedLines() const
{
    QStringList out;
    for (const QString& title : FailedByTest()) {
        if (!out.contains(title))
            out << title;
    }
    return out;
}

QStringList RunOutput::FailedByTest() const
{
    QStringList out;
    QString title;
    for (const QString& line : Lines) {
        if (line.contains(TitleMark))
            title = TitleOf(line);
        // A FAIL line ahead of the first title is listed with an empty title, so it still counts.
        if (line.endsWith(QLatin1String(" FAIL")))
            out << title;
    }
    return out;
}

RunOutput RunRunner(const QString& station, const QString& test, const QString& settingsDir)
{
    // The path is process-wide and applies to QSettings objects created later, so it has to be set
    // before the run.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir);
    RunnerOptions options;
    options.StationFile = station;
    options.Test = test;
    // The run's history stays beside its settings, not in the user's data.
    options.Database = settingsDir + QStringLiteral("/history.sqlite");
    QString text;
    QTextStream out(&text);
    RunOutput result;
    result.Exit = RunHeadless(options, out);
    out.flush();
    // The status list's lines end in PASS or FAIL like result lines: the
    // readers above see the display only.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype summary = lines.indexOf(QStringLiteral("# Test status:"));
    result.Lines = summary < 0 ? lines : lines.mid(0, summary);
    result.Summary = summary < 0 ? QStringList() : lines.mid(summary);
    return result;
}

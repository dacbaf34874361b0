/*
 * Gathers the session's facts, the program state and the display text into the data of the
 * calibration report. ApplicableTests takes its snapshot from the menus beforehand; SessionReport
 * uses it to tell a test that doesn't fit the scope from one that just wasn't run.
 */
#include "app/SessionReport.h"

#include "app/TestProtocol.h"
#include "app/TestRegistry.h"
#include "core/ProgramState.h"
#include "report/DisplayPrintout.h"

#include <pwd.h>
#include <unistd.h>

TestApplicability ApplicableTests(const TestProtocol& protocol)
{
    // Starts all false, so a number without a table entry counts as not applicable.
    TestApplicability applicable {};
    for (const TestEntry& entry : TestTable())
        applicable[static_cast<std::size_t>(entry.Number)] = protocol.MenuEnabled(entry.MenuName);
    return applicable;
}

QString SelfCalText(int result)
{
    switch (result) {
    case 0:
        return QStringLiteral("passed");
    case 1:
        return QStringLiteral("failed");
    case -1:
        return QStringLiteral("not performed");
    default:
        return QStringLiteral("not run");
    }
}

CalibrationReportData SessionReport(
    const ProgramState& state, const TestProtocol& protocol, const SessionFacts& facts)
{
    CalibrationReportData data;
    data.Model = state.ScopeName.trimmed();
    data.Serial = facts.Serial;
    data.Firmware = state.ScopeFirmware.trimmed();
    data.When = facts.Started;
    data.Station = facts.Station;
    data.Operator = facts.Operator;
    data.Comment = facts.Comment;
    for (const RunStandard& used : facts.Standards.Used)
        data.Standards.push_back({ used.Model, used.Serial, used.Due, used.Certificate, used.Overdue });
    data.Unregistered = facts.Standards.Missing;
    data.SelfCal = SelfCalText(state.SelfCalResult);
    // The tests are listed in the order of a full sequence, while the arrays are indexed by test
    // number.
    for (const int number : TestProtocol::FullSequenceOrder()) {
        ReportTest test;
        test.Name = state.TestName[static_cast<std::size_t>(number)].trimmed();
        const int status = state.TestResult[static_cast<std::size_t>(number)];
        // A recorded verdict comes first: a test that passed is reported as passed even if it's
        // marked not applicable. Any other status falls through to the applicability flag.
        if (status == VerdictPassed)
            test.Result = ReportTest::Outcome::Pass;
        else if (status == VerdictFailed)
            test.Result = ReportTest::Outcome::Fail;
        else if (!facts.Applicable[static_cast<std::size_t>(number)])
            test.Result = ReportTest::Outcome::NotApplicable;
        else
            test.Result = ReportTest::Outcome::NotRun;
        data.Tests.push_back(test);
    }
    data.ResultLines = DisplayLines(protocol.DisplayText());
    return data;
}

QString LoginName()
{
    // A variable holding only spaces is empty after trimming, so the search goes on to the next
    // source.
    for (const char* variable : { "USER", "LOGNAME" }) {
        const QString name = qEnvironmentVariable(variable).trimmed();
        if (!name.isEmpty())
            return name;
    }
    // The entry belongs to the C library and can be overwritten by a later call, so the name is
    // copied out at once.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString();
}

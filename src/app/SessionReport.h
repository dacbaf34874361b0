#pragma once

#include "history/StandardsRegister.h"
#include "report/CalibrationReport.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

struct ProgramState;
class TestProtocol;

// Which tests apply to the scope found at start-up: index = test number.
// Read from the menus once the start-up has set them for the model, before
// a run switches them.
using TestApplicability = std::array<bool, 12>;
TestApplicability ApplicableTests(const TestProtocol& protocol);

// What the session knows beside the program state.
struct SessionFacts {
    QString Serial;
    QDateTime Started; // local
    QString Station;
    QString Operator;
    QString Comment;
    StandardsCheck Standards;
    TestApplicability Applicable {};
};

// The calibration report of the session: the scope found, the standards
// used, the self calibration, each test's status and the display's lines.
CalibrationReportData SessionReport(
    const ProgramState& state, const TestProtocol& protocol, const SessionFacts& facts);

// "passed", "failed", "not performed", "not run".
QString SelfCalText(int result);

// The login name of the user running the program: the default operator.
QString LoginName();

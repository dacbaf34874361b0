/*
 * Gives protocol tests a real TestProtocol whose station routines only write down that they were
 * called. Plain routines add their name to Calls, log lines go to LogLines, and each finished
 * test's data goes to Finished. A test passes its registry to the constructor, runs tests through
 * Protocol and then reads these lists.
 */
#pragma once

#include "app/HeadlessView.h"
#include "app/TestProtocol.h"
#include "support/TestContext.h"

#include <QString>
#include <QStringList>
#include <memory>

// A protocol on a headless view with recording station routines. Tests that
// need it register fake verification tests that follow the protocol.
struct ProtocolFixture {
    explicit ProtocolFixture(TestRegistry tests = {})
    {
        Test.Ctx.State.CaptionText = QStringLiteral("Base caption");
        TestProtocol::NameTests(Test.Ctx.State);
        ProtocolRoutines routines;
        // Builds one routine per name. The routine keeps the bare pointer, which stays valid
        // because the names are string literals. It also holds the fixture's address, so the
        // fixture must not be moved once built.
        auto record = [this](const char* name) {
            return [this, name](Context&) { Calls << QString::fromLatin1(name); };
        };
        routines.ResetScope = record("ResetScope");
        routines.ResetSwitch = record("ResetSwitch");
        routines.ResetCalibrator = record("ResetCalibrator");
        routines.ResetCalibrationGenerator = record("ResetCalibrationGenerator");
        routines.ResetSG = record("ResetSG");
        routines.CreateLogFile = record("CreateLogFile");
        routines.WriteLogLine = [this](Context&, const QString& line) { LogLines << line; };
        routines.WriteResultFile = record("WriteResultFile");
        routines.TestFinished
            = [this](Context&, int number, bool stopped, int status, const ResultRecords& records) {
                  Finished.push_back({ number, stopped, status, records });
              };
        Protocol = std::make_unique<TestProtocol>(Test.Ctx, View, std::move(tests), routines);
    }

    // A verification test that follows the protocol: it prints one result
    // line and ends with the given outcome.
    static TestFunction FakeTest(int number, int outcome, QStringList* ran = nullptr)
    {
        // The list behind ran is held by pointer and must outlive the registered function; null
        // means that runs are not noted. For number 3 the printed line is "result 3".
        return [number, outcome, ran](Context& ctx) {
            if (ran)
                *ran << ctx.State.TestName[number];
            // Set before the first host call, so the protocol's calls below run with this test as
            // the current one.
            ctx.State.CurrentTest = static_cast<int16_t>(number);
            ctx.Host->BeginTest(QString());
            ctx.Host->PrintFirst(QString(), QStringLiteral("header"));
            ctx.Host->PrintScreen(QStringLiteral("result ") + QString::number(number));
            ctx.Host->EndOfTest(number, static_cast<TestOutcome>(outcome));
        };
    }

    std::vector<ScriptedOperator::Call> Messages() const { return Test.Op.Messages(); }

    // One call of the TestFinished routine.
    struct FinishedTest {
        int Number;
        bool Stopped;
        int Status;
        ResultRecords Records;
    };

    TestContext Test;
    HeadlessView View;
    QStringList Calls;
    QStringList LogLines;
    std::vector<FinishedTest> Finished;
    // Declared last and so destroyed first, while the context, the view and the lists its routines
    // write to still exist.
    std::unique_ptr<TestProtocol> Protocol;
};

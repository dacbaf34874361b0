#pragma once

#include "ModelState.h"

#include "app/HeadlessView.h"
#include "app/TestProtocol.h"
#include "gpib/GpibDriver.h"
#include "scope/ScopeCatalogue.h"
#include "sim/SimBus.h"
#include "sim/SimDevice.h"
#include "support/QStringPrinter.h"
#include "support/TestContext.h"

#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A scope that only listens: it records every command with its virtual
// time, keeps the scale and offset each channel was given and the channel
// measurement 1 looks at, and answers the queries of the acquisition tests
// from what the test sets up.
class FakeScope : public SimDevice {
public:
    FakeScope()
        : SimDevice(QStringLiteral("SCOPE"))
    {
    }

    struct Command {
        QString Text;
        double Time = 0.0;
    };

    // Answer to "MEASU:MEAS1:VAL?"; "0" when unset.
    std::function<QString(const FakeScope&)> Reading;
    // Answer to "CURS:HBA:DELT?".
    QString CursorDelta = QStringLiteral("0.5");
    // Sees each command before it is answered (a test presses Exit Test here).
    std::function<void(const QString&)> OnCommand;
    // Answers any other query; an empty answer leaves it unanswered.
    std::function<QString(const QString&)> Answer;

    int Channel = 1;
    std::map<int, QString> Scale;
    std::map<int, QString> Offset;
    std::vector<Command> Log;

    void Write(const QByteArray& message) override
    {
        const QString text = QString::fromLatin1(message).trimmed();
        Log.push_back({ text, Now() });
        if (OnCommand)
            OnCommand(text);
        if (text.startsWith(QLatin1String("MEASU:MEAS1:SOU CH")))
            Channel = text.mid(18, 1).toInt();
        for (int n = 1; n <= 4; ++n) {
            const QString prefix = QStringLiteral("CH%1:").arg(n);
            if (text.startsWith(prefix + QStringLiteral("SCA")))
                Scale[n] = text.mid(prefix.size() + 3).split(QLatin1Char(';')).first().trimmed();
            if (text.startsWith(prefix + QStringLiteral("OFFS ")))
                Offset[n] = text.mid(prefix.size() + 5).trimmed();
        }
        if (text == QLatin1String("*OPC?"))
            QueueAnswer("1\n");
        else if (text == QLatin1String("MEASU:MEAS1:VAL?"))
            QueueAnswer((Reading ? Reading(*this) : QStringLiteral("0")).toLatin1() + '\n');
        else if (text == QLatin1String("CURS:HBA:DELT?"))
            QueueAnswer(CursorDelta.toLatin1() + '\n');
        else if (const QString answer = Answer && text.endsWith(QLatin1Char('?')) ? Answer(text) : QString();
                 !answer.isEmpty())
            QueueAnswer(answer.toLatin1() + '\n');
    }

    QStringList Commands() const
    {
        QStringList out;
        for (const Command& c : Log)
            out << c.Text;
        return out;
    }
    double TimeOf(const QString& text, int occurrence = 0) const
    {
        for (const Command& c : Log) {
            if (c.Text == text && occurrence-- == 0)
                return c.Time;
        }
        return -1.0;
    }
};

// The protocol as the program has it, recording how each test ended.
class WatchingProtocol : public TestProtocol {
public:
    using TestProtocol::TestProtocol;
    // Each end as (number, outcome), the number negated when the end asked
    // for no reminder.
    void EndOfTest(int testNumber, TestOutcome outcome, EndReminder reminder) override
    {
        Ends.emplace_back(
            reminder == EndReminder::None ? -testNumber : testNumber, static_cast<int>(outcome));
        TestProtocol::EndOfTest(testNumber, outcome, reminder);
    }
    std::vector<std::pair<int, int>> Ends;
};

// A fake scope of a catalogue model on a simulated bus, under the real
// protocol (without station routines), in manual mode.
struct FakeScopeFixture {
    explicit FakeScopeFixture(const QString& model)
        : Bus(T.Time)
        , Scope(std::make_shared<FakeScope>())
        , Ctx(T.Ctx)
    {
        Ctx.Driver = &Bus;
        Bus.Attach(1, Scope);
        ProgramState& state = Ctx.State;
        state.ScopeDevice = static_cast<int16_t>(Bus.ibdev(0, 1, 0, Gpib::T3s, 1, 0));
        IdentifyModel(state, model);
        state.ScopeName = QStringLiteral("TDS ") + model;
        state.CalibratorName = QStringLiteral("Calibrator");
        TestProtocol::NameTests(state);
        Protocol = std::make_unique<WatchingProtocol>(Ctx, View);
        Ctx.Host = Protocol.get();
    }

    QStringList Display() const { return Protocol->DisplayText().split(QStringLiteral("\r\n")); }
    QStringList MessagesTitled(const QString& title) const
    {
        QStringList out;
        for (const auto& call : T.Op.Messages()) {
            if (call.Title == title)
                out << call.Text;
        }
        return out;
    }

    TestContext T;
    SimBus Bus;
    std::shared_ptr<FakeScope> Scope;
    Context& Ctx;
    HeadlessView View;
    std::unique_ptr<WatchingProtocol> Protocol;
};

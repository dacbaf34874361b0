#pragma once

#include "FakeScope.h"

#include <QStringList>
#include <functional>
#include <memory>

// A fake scope that answers any query from a function of the query text
// (the answer read as the test reads it; nothing is answered when it
// returns an empty text), keeping FakeScope's record of commands.
class QueryScope : public FakeScope {
public:
    std::function<QString(const QString& query)> Answer;

    void Write(const QByteArray& message) override
    {
        FakeScope::Write(message);
        const QString text = QString::fromLatin1(message).trimmed();
        if (!text.endsWith(QLatin1Char('?')) || text == QLatin1String("*OPC?"))
            return;
        const QString answer = Answer ? Answer(text) : QString();
        if (!answer.isEmpty())
            QueueAnswer(answer.toLatin1() + '\n');
    }
};

// FakeScopeFixture with a QueryScope as the scope under test.
struct QueryScopeFixture : FakeScopeFixture {
    explicit QueryScopeFixture(const QString& model)
        : FakeScopeFixture(model)
        , Fake(std::make_shared<QueryScope>())
    {
        Bus.Attach(2, Fake);
        Ctx.State.ScopeDevice = static_cast<int16_t>(Bus.ibdev(0, 2, 0, Gpib::T3s, 1, 0));
    }

    QStringList Commands() const { return Fake->Commands(); }

    std::shared_ptr<QueryScope> Fake;
};

#pragma once

#include <QString>

// A number the scope gave as a reading, with whether it can be judged. The
// scope answers 9.9E37 for a measurement it cannot make, and a reading whose
// answer was lost on the bus is no number at all; neither may pass a limit,
// so the state travels with the value from the query to the result line.
struct ScopeReading {
    enum class State {
        Valid,
        NotValid, // the scope's "cannot measure" answer, or no number in the answer
        Lost, // no answer: the query failed on the bus
    };

    float Value = 0.0f;
    State Status = State::Valid;

    ScopeReading() = default;
    // A value the program computed or was given: valid.
    ScopeReading(float value)
        : Value(value)
    {
    }
    ScopeReading(float value, State status)
        : Value(value)
        , Status(status)
    {
    }

    bool IsValid() const { return Status == State::Valid; }
};

// The reading an answer of the scope stands for: not valid when it holds no
// number, when the number is the scope's 9.9E37 (or beyond), or when it does
// not fit a single-precision value. The value is the answer's number either
// way (what set-up commands built from it send stays as it was).
ScopeReading ReadingOfAnswer(const QString& answer);

// The state of a value computed from two readings: lost before not valid
// before valid.
ScopeReading::State WorseState(ScopeReading::State a, ScopeReading::State b);

// What a result line shows in place of a reading that cannot be judged:
// "NOT VALID" or "NO ANSWER" ("" for a valid one).
QString ReadingStateText(ScopeReading::State state);

// The measured column of a result line: EngFormat of a valid reading, else
// the state's text right-aligned in the width the column has for a 0.
QString EngFormatReading(const ScopeReading& reading, const QString& unit, double intFrac);

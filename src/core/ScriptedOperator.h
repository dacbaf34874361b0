#pragma once

#include "core/Operator.h"

#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// An operator that answers from a script and records every call, in order.
// Used by the tests and by the headless runner.
class ScriptedOperator : public Operator {
public:
    struct Call {
        enum class Kind { Message, Info, InfoTimer, Dialog };
        Kind CallKind = Kind::Message;
        QString Text;
        int Style = 0;
        QString Title;
        int Answer = 0; // button code (Message) or 1/0 for a confirmed/cancelled dialog
        double Seconds = 0.0; // InfoTimer: the expected time
        QString Suggested = QString(); // Dialog: the file name it offered
    };

    // Queues an answer for the next message, in order.
    void Answer(int button);
    // A standing rule: a message whose text or title contains `fragment` gets
    // `button`. Rules are tried before the queue, the first match wins.
    void AnswerWhen(const QString& fragment, int button);
    // Queues the outcome of the next dialog: a path (or printer) and copies,
    // or an empty path for Cancel.
    void AnswerDialog(const QString& fileName, int copies = 1);

    // Called for every message before it is answered (after rules and queue
    // have decided); may act on the bench like a person reading the prompt.
    std::function<void(const Call&)> OnMessage;
    // Decides when neither a rule nor the queue does. The default takes the
    // affirmative button of the set: OK, Yes, Retry or Ignore.
    std::function<int(const Call&)> Fallback;
    // Sees every decided answer before the bench acts on it and returns the
    // answer given (the runner uses it to stop a question asked in a loop).
    std::function<int(const Call&)> Review;

    int ShowMessage(const QString& text, int style, const QString& title) override;
    void ShowInfo(const QString& text) override;
    void ShowInfoTimer(const Clock& clock, double start, double expectedSeconds) override;
    bool ShowDialog(DialogRequest& request) override;

    std::vector<Call> Calls() const;
    std::vector<Call> Messages() const;
    void ClearCalls();
    // The status-window text as a person would see it now, with the timer
    // line at the clock's present time.
    QString InfoText() const;

    // The affirmative answer for a style code.
    static int AffirmativeButton(int style);
    // The button codes a message box of this style shows, from the
    // right-hand button to the left-hand one; 0 where there is none. A set
    // the box does not know shows OK alone.
    static std::array<int, 3> Buttons(int style);
    static bool HasButton(int style, int button);
    // The button the box gives the focus when it opens, which Enter and
    // Escape press: the one the focus bits name when it is shown, else the
    // right-hand one.
    static int DefaultButton(int style);

private:
    mutable std::mutex Mutex;
    std::vector<std::pair<QString, int>> Rules;
    std::deque<int> Queue;
    std::deque<std::pair<QString, int>> DialogQueue;
    std::vector<Call> Recorded;
    QString Info;

protected:
    // The timer under the status note while one runs.
    struct InfoTimerState {
        const Clock* TimerClock = nullptr;
        double Start = 0.0;
        double Expected = 0.0;
    };
    InfoTimerState Timer() const;

private:
    InfoTimerState RunningTimer;
};

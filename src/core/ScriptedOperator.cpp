/*
 * Stands in for the person at the message boxes, the dialogs and the status note. A message takes
 * its answer from the standing rules, then the queue, then the fallback; the review may replace
 * it, and the observer sees the final one. An answer of 0 means undecided throughout. One mutex
 * guards the script, the note and the record, and the callbacks run outside it.
 */
#include "core/ScriptedOperator.h"

#include "core/Clock.h"
#include "core/ShowMessage.h"

#include <algorithm>

void ScriptedOperator::Answer(int button)
{
    std::lock_guard lock(Mutex);
    Queue.push_back(button);
}

void ScriptedOperator::AnswerWhen(const QString& fragment, int button)
{
    std::lock_guard lock(Mutex);
    Rules.emplace_back(fragment, button);
}

void ScriptedOperator::AnswerDialog(const QString& fileName, int copies)
{
    std::lock_guard lock(Mutex);
    DialogQueue.emplace_back(fileName, copies);
}

int ScriptedOperator::AffirmativeButton(int style)
{
    // Above 15 the style carries other bits besides the button set, which sits in the low four: 36
    // (0x24) gives 4, so the answer is 6.
    const int buttons = style > 15 ? (style & 0x0F) : style;
    switch (buttons) {
    case 2:
        return 5; // Abort, Retry, Ignore: go on
    case 3:
    case 4:
        return 6; // Yes
    case 5:
        return 4; // Retry
    default:
        return 1; // OK
    }
}

std::array<int, 3> ScriptedOperator::Buttons(int style)
{
    const int set = style > 15 ? (style & 0x0F) : style;
    switch (set) {
    case 1:
        return { ButtonCancel, ButtonOk, 0 };
    case 2:
        return { ButtonIgnore, ButtonRetry, ButtonAbort };
    case 3:
        return { ButtonCancel, ButtonNo, ButtonYes };
    case 4:
        return { ButtonNo, ButtonYes, 0 };
    case 5:
        return { ButtonCancel, ButtonRetry, 0 };
    default:
        return { ButtonOk, 0, 0 };
    }
}

bool ScriptedOperator::HasButton(int style, int button)
{
    const std::array<int, 3> shown = Buttons(style);
    // 0 pads the sets with fewer than three buttons, so without the first test a button of 0 would
    // be found in them.
    return button != 0 && std::find(shown.begin(), shown.end(), button) != shown.end();
}

int ScriptedOperator::DefaultButton(int style)
{
    const std::array<int, 3> shown = Buttons(style);
    // Bits 8 to 11 index the buttons from the right. Style 292 (0x124) is set 4 with focus 1 and
    // gives Yes; 548 (0x224) names the empty third place, so it falls back to No.
    const int focus = style > 15 ? (style >> 8) & 0x0F : 0;
    return focus >= 1 && focus <= 2 && shown[static_cast<size_t>(focus)] != 0
        ? shown[static_cast<size_t>(focus)]
        : shown[0];
}

int ScriptedOperator::ShowMessage(const QString& text, int style, const QString& title)
{
    Call call { Call::Kind::Message, text, style, title, 0 };
    std::function<int(const Call&)> fallback;
    std::function<int(const Call&)> review;
    std::function<void(const Call&)> observer;
    {
        // The lock ends with this block because the mutex is not recursive: a callback that queues
        // an answer or shows a note would otherwise deadlock.
        std::lock_guard lock(Mutex);
        for (const auto& [fragment, button] : Rules) {
            if (text.contains(fragment) || title.contains(fragment)) {
                call.Answer = button;
                break;
            }
        }
        // A message settled by a rule leaves the queue untouched, so the queued answers wait for
        // the messages no rule matches.
        if (call.Answer == 0 && !Queue.empty()) {
            call.Answer = Queue.front();
            Queue.pop_front();
        }
        fallback = Fallback;
        review = Review;
        observer = OnMessage;
    }
    if (call.Answer == 0)
        call.Answer = fallback ? fallback(call) : AffirmativeButton(style);
    if (review)
        call.Answer = review(call);
    if (observer)
        observer(call);
    // Recorded only after the callbacks, so whatever they show or ask stands before this message
    // in the record.
    std::lock_guard lock(Mutex);
    Recorded.push_back(call);
    return call.Answer;
}

void ScriptedOperator::ShowInfo(const QString& text)
{
    std::lock_guard lock(Mutex);
    // Only an empty text stops the timer; a new or appended note leaves it running.
    if (text.isEmpty()) {
        Info.clear();
        RunningTimer = {};
    } else if (text.startsWith(QLatin1Char('+')))
        Info = Info + QLatin1Char('\n') + text.mid(1);
    else
        Info = text;
    Recorded.push_back({ Call::Kind::Info, text, 0, QString(), 0 });
}

void ScriptedOperator::ShowInfoTimer(const Clock& clock, double start, double expectedSeconds)
{
    std::lock_guard lock(Mutex);
    // Only the clock's address is kept, so the clock must outlive the timer, which runs until the
    // note is emptied or another timer replaces it.
    RunningTimer = { &clock, start, expectedSeconds };
    Recorded.push_back(
        { Call::Kind::InfoTimer, ElapsedText(0.0, expectedSeconds), 0, QString(), 0, expectedSeconds });
}

ScriptedOperator::InfoTimerState ScriptedOperator::Timer() const
{
    std::lock_guard lock(Mutex);
    return RunningTimer;
}

bool ScriptedOperator::ShowDialog(DialogRequest& request)
{
    std::lock_guard lock(Mutex);
    QString chosen;
    int copies = 1;
    // An empty queue cancels the dialog, just as a queued empty path does, and the request then
    // stays as it came.
    if (!DialogQueue.empty()) {
        chosen = DialogQueue.front().first;
        copies = DialogQueue.front().second;
        DialogQueue.pop_front();
    }
    const bool confirmed = !chosen.isEmpty();
    // Taken before the chosen path overwrites it, so the record can show both the offer and the
    // outcome.
    const QString suggested = request.FileName;
    if (confirmed) {
        if (request.DialogKind == DialogRequest::Kind::Printer) {
            request.PrinterName = chosen;
            request.Copies = copies;
        } else {
            request.FileName = chosen;
        }
    }
    Recorded.push_back(
        { Call::Kind::Dialog, request.DialogTitle, request.Flags, request.Filter, confirmed ? 1 : 0 });
    Recorded.back().Suggested = suggested;
    return confirmed;
}

std::vector<ScriptedOperator::Call> ScriptedOperator::Calls() const
{
    std::lock_guard lock(Mutex);
    return Recorded;
}

std::vector<ScriptedOperator::Call> ScriptedOperator::Messages() const
{
    std::lock_guard lock(Mutex);
    std::vector<Call> out;
    for (const auto& c : Recorded) {
        if (c.CallKind == Call::Kind::Message)
            out.push_back(c);
    }
    return out;
}

void ScriptedOperator::ClearCalls()
{
    std::lock_guard lock(Mutex);
    Recorded.clear();
}

QString ScriptedOperator::InfoText() const
{
    std::lock_guard lock(Mutex);
    if (!RunningTimer.TimerClock)
        return Info;
    // The elapsed time is worked out afresh at each call, so the text moves on with the clock
    // though nothing is stored.
    return Info + QLatin1Char('\n')
        + ElapsedText(RunningTimer.TimerClock->Now() - RunningTimer.Start, RunningTimer.Expected);
}

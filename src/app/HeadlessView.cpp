/*
 * Keeps what a window would show in plain members, so that a run can be followed and read back
 * without a screen. The Show methods write under one mutex and the getters return copies under the
 * same mutex, so the two sides may be on different threads. Display lines and progress steps are
 * also handed to a sink once the mutex is free again. The sinks are public members assigned
 * without the mutex, so set them before another thread starts showing.
 */
#include "app/HeadlessView.h"

void HeadlessView::ShowCaption(const QString& caption)
{
    std::lock_guard lock(Mutex);
    CaptionText = caption;
}

void HeadlessView::ShowEnabled(const QString& controlName, bool enabled)
{
    std::lock_guard lock(Mutex);
    EnabledStates[controlName] = enabled;
}

void HeadlessView::ShowDisplayLine(const QString& line, bool first)
{
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(Mutex);
        // The separator goes before each later line, so "A" then "B" gives "A\r\nB" with no line
        // end after the last.
        if (first)
            DisplayText = line;
        else
            DisplayText += QStringLiteral("\r\n") + line;
        // The sink is copied here and called after the lock ends: a sink that reads Display()
        // would otherwise wait for a mutex its own thread holds.
        sink = LineSink;
    }
    if (sink)
        sink(line);
}

// Replaces the whole text without calling LineSink, so a sink that prints lines does not see it.
void HeadlessView::ShowDisplayText(const QString& text)
{
    std::lock_guard lock(Mutex);
    DisplayText = text;
}

void HeadlessView::ShowStatus(const QStringList& lines, int passCount, int failCount, int naCount)
{
    // One lock covers the list and the counters, but each getter locks for itself: two getter
    // calls in a row can straddle an update.
    std::lock_guard lock(Mutex);
    Status = lines;
    Pass = passCount;
    Fail = failCount;
    Na = naCount;
}

void HeadlessView::ShowScopeLabel(const QString& text)
{
    std::lock_guard lock(Mutex);
    ScopeLabelText = text;
}

void HeadlessView::ShowLogFileLabel(const QString& text)
{
    std::lock_guard lock(Mutex);
    LogLabelText = text;
}

void HeadlessView::ShowBusyCursor(bool busy)
{
    std::lock_guard lock(Mutex);
    Busy = busy;
}

void HeadlessView::Intro(int seconds)
{
    std::lock_guard lock(Mutex);
    IntroSeconds.push_back(seconds);
}

QString HeadlessView::Caption() const
{
    std::lock_guard lock(Mutex);
    return CaptionText;
}

bool HeadlessView::Enabled(const QString& controlName) const
{
    std::lock_guard lock(Mutex);
    const auto it = EnabledStates.find(controlName);
    // A control never mentioned counts as disabled, and looking it up adds no entry.
    return it != EnabledStates.end() && it->second;
}

QString HeadlessView::Display() const
{
    std::lock_guard lock(Mutex);
    return DisplayText;
}

QStringList HeadlessView::StatusList() const
{
    std::lock_guard lock(Mutex);
    return Status;
}

int HeadlessView::PassCount() const
{
    std::lock_guard lock(Mutex);
    return Pass;
}

int HeadlessView::FailCount() const
{
    std::lock_guard lock(Mutex);
    return Fail;
}

int HeadlessView::NaCount() const
{
    std::lock_guard lock(Mutex);
    return Na;
}

QString HeadlessView::ScopeLabel() const
{
    std::lock_guard lock(Mutex);
    return ScopeLabelText;
}

QString HeadlessView::LogFileLabel() const
{
    std::lock_guard lock(Mutex);
    return LogLabelText;
}

bool HeadlessView::BusyCursor() const
{
    std::lock_guard lock(Mutex);
    return Busy;
}

std::vector<int> HeadlessView::Intros() const
{
    std::lock_guard lock(Mutex);
    return IntroSeconds;
}

void HeadlessView::ShowStatusMarks(const std::vector<StatusMark>& marks)
{
    std::lock_guard lock(Mutex);
    Marks = marks;
}

void HeadlessView::ShowProgress(const SequenceProgress& progress)
{
    std::function<void(const SequenceProgress&)> sink;
    {
        std::lock_guard lock(Mutex);
        // Steps are appended and never cleared, so Progress() gives the history over several runs.
        ProgressShown.push_back(progress);
        sink = ProgressSink;
    }
    if (sink)
        sink(progress);
}

std::vector<StatusMark> HeadlessView::StatusMarks() const
{
    std::lock_guard lock(Mutex);
    return Marks;
}

std::vector<SequenceProgress> HeadlessView::Progress() const
{
    std::lock_guard lock(Mutex);
    return ProgressShown;
}

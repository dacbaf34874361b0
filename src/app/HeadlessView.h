#pragma once

#include "app/MainView.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// A view without a window: it keeps what a window would show, and hands
// every display line to a sink (the headless runner prints them).
class HeadlessView : public MainView {
public:
    // Called for every display line, in order.
    std::function<void(const QString&)> LineSink;
    // Called when a step of a run begins or the run ends.
    std::function<void(const SequenceProgress&)> ProgressSink;

    void ShowCaption(const QString& caption) override;
    void ShowEnabled(const QString& controlName, bool enabled) override;
    void ShowDisplayLine(const QString& line, bool first) override;
    void ShowDisplayText(const QString& text) override;
    void ShowStatus(const QStringList& lines, int passCount, int failCount, int naCount) override;
    void ShowScopeLabel(const QString& text) override;
    void ShowLogFileLabel(const QString& text) override;
    void ShowBusyCursor(bool busy) override;
    void Intro(int seconds) override;
    void ShowStatusMarks(const std::vector<StatusMark>& marks) override;
    void ShowProgress(const SequenceProgress& progress) override;

    QString Caption() const;
    bool Enabled(const QString& controlName) const;
    QString Display() const;
    QStringList StatusList() const;
    int PassCount() const;
    int FailCount() const;
    int NaCount() const;
    QString ScopeLabel() const;
    QString LogFileLabel() const;
    bool BusyCursor() const;
    // Seconds of each splash shown.
    std::vector<int> Intros() const;
    std::vector<StatusMark> StatusMarks() const;
    // Every progress shown, in order (the ends of runs included).
    std::vector<SequenceProgress> Progress() const;

private:
    mutable std::mutex Mutex;
    QString CaptionText;
    std::map<QString, bool> EnabledStates;
    QString DisplayText;
    QStringList Status;
    int Pass = 0;
    int Fail = 0;
    int Na = 0;
    QString ScopeLabelText;
    QString LogLabelText = QStringLiteral("N/A");
    bool Busy = false;
    std::vector<int> IntroSeconds;
    std::vector<StatusMark> Marks;
    std::vector<SequenceProgress> ProgressShown;
};

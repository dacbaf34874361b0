#pragma once

#include "core/SequenceProgress.h"

#include <QString>
#include <QStringList>
#include <vector>

// What the test protocol shows: the main window implements it on the GUI
// thread, the headless runner prints it. Calls may come from the worker
// thread that runs a test; an implementation hands them to its own thread
// and returns at once (Intro waits until the splash has closed).
// How a row of the status list is marked beside its status text.
enum class StatusMark {
    None,
    Running, // the test running now
    NotApplicable, // this model has no such test
    NotInBuild, // the test is not part of this build
};

class MainView {
public:
    virtual ~MainView() = default;

    virtual void ShowCaption(const QString& caption) = 0;
    // Menu items, top-level menus and the window's buttons by control name
    // (core/ControlNames.h).
    virtual void ShowEnabled(const QString& controlName, bool enabled) = 0;
    // A new display line; `first` when it replaces an empty display.
    virtual void ShowDisplayLine(const QString& line, bool first) = 0;
    // The whole display text (cleared, or read back from a log).
    virtual void ShowDisplayText(const QString& text) = 0;
    virtual void ShowStatus(const QStringList& lines, int passCount, int failCount, int naCount) = 0;
    virtual void ShowScopeLabel(const QString& text) = 0;
    virtual void ShowLogFileLabel(const QString& text) = 0;
    virtual void ShowBusyCursor(bool busy) = 0;
    // The splash for the given seconds; returns when it has closed.
    virtual void Intro(int seconds) = 0;
    // One mark per status row (after ShowStatus, or when a test begins or
    // ends).
    virtual void ShowStatusMarks(const std::vector<StatusMark>& marks) { (void)marks; }
    // A step of a run begins, or (not Active) the run has ended.
    virtual void ShowProgress(const SequenceProgress& progress) { (void)progress; }
};

#pragma once

#include <QString>
#include <QStringList>

// What the test protocol shows: the main window implements it on the GUI
// thread, the headless runner prints it. Calls may come from the worker
// thread that runs a test; an implementation hands them to its own thread
// and returns at once (Intro waits until the splash has closed).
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
};

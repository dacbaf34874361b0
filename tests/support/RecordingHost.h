#pragma once

#include "core/TestHost.h"

#include <QString>
#include <QStringList>
#include <map>

// A main window stand-in that records what the code under test does to it:
// menu states, caption, printed lines and protocol calls. Menu items start
// enabled unless a test says otherwise.
class RecordingHost : public TestHost {
public:
    void BeginTest(const QString& subtitle) override;
    void PrintFirst(const QString& subtitle, const QString& header) override;
    void PrintScreen(const QString& line) override;
    void EndOfTest(int testNumber, TestOutcome outcome, EndReminder reminder) override;
    void ResetAll() override;
    bool MenuEnabled(ControlName itemName) const override;
    void SetMenuEnabled(ControlName itemName, bool enabled) override;
    // A recorded state by its name as text, for tests that list names.
    bool MenuEnabled(const char* itemName) const;
    void SetCaption(const QString& caption) override;
    void SetBusyCursor(bool busy) override;

    std::map<QString, bool> Menus;
    QString Caption;
    QStringList Printed;
    // Protocol calls in order, e.g. "BeginTest(sub)", "EndOfTest(3,0)", "ResetAll"; an end
    // without a reminder has its number negated, the outcome as its value.
    QStringList Calls;
    int ResetAllCount = 0;
    bool Busy = false;
};

/*
 * Turns what the code under test does to its host into plain data that a test can compare
 * afterwards. Protocol calls become text in one ordered list, printed lines go to a list of their
 * own, and menu states and the caption keep just their latest value.
 */
#include "support/RecordingHost.h"

void RecordingHost::BeginTest(const QString& subtitle)
{
    Calls << QStringLiteral("BeginTest(%1)").arg(subtitle);
}

void RecordingHost::PrintFirst(const QString& subtitle, const QString& header)
{
    Calls << QStringLiteral("PrintFirst(%1,%2)").arg(subtitle, header);
}

void RecordingHost::PrintScreen(const QString& line)
{
    Printed << line;
}

void RecordingHost::EndOfTest(int testNumber, TestOutcome outcome, EndReminder reminder)
{
    // Ending test 3 with outcome value 0 gives "EndOfTest(3,0)" with a reminder and
    // "EndOfTest(-3,0)" without one.
    Calls << QStringLiteral("EndOfTest(%1,%2)")
                 .arg(reminder == EndReminder::None ? -testNumber : testNumber)
                 .arg(static_cast<int>(outcome));
}

void RecordingHost::ResetAll()
{
    ++ResetAllCount;
    Calls << QStringLiteral("ResetAll");
}

bool RecordingHost::MenuEnabled(ControlName itemName) const
{
    // A name that was never set counts as enabled; find() also keeps the lookup from adding an
    // entry to Menus.
    const auto it = Menus.find(itemName.Text());
    return it == Menus.end() || it->second;
}

bool RecordingHost::MenuEnabled(const char* itemName) const
{
    return MenuEnabled(QLatin1String(itemName));
}

void RecordingHost::SetMenuEnabled(ControlName itemName, bool enabled)
{
    Menus[itemName.Text()] = enabled;
}

void RecordingHost::SetCaption(const QString& caption)
{
    Caption = caption;
}

void RecordingHost::SetBusyCursor(bool busy)
{
    Busy = busy;
    Calls << (busy ? QStringLiteral("Busy") : QStringLiteral("NotBusy"));
}

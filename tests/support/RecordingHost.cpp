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

void RecordingHost::EndOfTest(int testNumber, int outcome)
{
    Calls << QStringLiteral("EndOfTest(%1,%2)").arg(testNumber).arg(outcome);
}

void RecordingHost::ResetAll()
{
    ++ResetAllCount;
    Calls << QStringLiteral("ResetAll");
}

bool RecordingHost::MenuEnabled(const QString& itemName) const
{
    const auto it = Menus.find(itemName);
    return it == Menus.end() || it->second;
}

void RecordingHost::SetMenuEnabled(const QString& itemName, bool enabled)
{
    Menus[itemName] = enabled;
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

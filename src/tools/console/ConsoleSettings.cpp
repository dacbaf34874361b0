/*
 * Turns the console's on/off options into stored text and back. One static table supplies the key
 * and default for each option, and reading and writing both look the option up there before they
 * go to the store they are given. The conversion is therefore the same whichever store is behind
 * it.
 */
#include "tools/console/ConsoleSettings.h"

#include "core/AppSettings.h"
#include "core/ValueFormat.h"

const std::array<ConsoleOptionInfo, ConsoleOptionCount>& ConsoleOptionTable()
{
    // The rows must stand in enum order, because OptionInfo uses the enum value as the index
    // without comparing the row's Option.
    static const std::array<ConsoleOptionInfo, ConsoleOptionCount> table = { {
        { ConsoleOption::Id, "ID", "1", "btID" },
        { ConsoleOption::Idn, "IDN", "1", "btIDN" },
        { ConsoleOption::FindMatching, "Find Matching Commands", "0", "CheckListForMatch" },
        { ConsoleOption::CapsOnly, "Caps Only", "1", "Caps" },
        { ConsoleOption::AllowMultiple, "Allow Multiple Commands", "0", "AllowMultipleCommands" },
        { ConsoleOption::AddCr, "Add CR", "0", "btAddCR" },
        { ConsoleOption::AddLf, "Add LF", "0", "btAddLF" },
        { ConsoleOption::SelectNext, "Select Next ListItem", "0", "btSelectNextListItem" },
        { ConsoleOption::AutoClear, "Auto Clear", "0", "AutoClear" },
        { ConsoleOption::SendToFile, "Send To File", "0", "SendToFile" },
    } };
    return table;
}

const ConsoleOptionInfo& OptionInfo(ConsoleOption option)
{
    return ConsoleOptionTable()[static_cast<size_t>(option)];
}

QString IniConsoleSettings::Read(const QString& key, const QString& defaultValue)
{
    return SettingText(QLatin1String(ConsoleSettingsApp), key, defaultValue);
}

void IniConsoleSettings::Write(const QString& key, const QString& value)
{
    SetSettingText(QLatin1String(ConsoleSettingsApp), key, value);
}

bool ReadOption(ConsoleSettingsStore& store, ConsoleOption option)
{
    const ConsoleOptionInfo& info = OptionInfo(option);
    // With "Caps" absent the store hands back "1", which converts to 1, so the option is on.
    return Val(store.Read(QLatin1String(info.Key), QLatin1String(info.Default))) != 0;
}

void WriteOption(ConsoleSettingsStore& store, ConsoleOption option, bool on)
{
    store.Write(QLatin1String(OptionInfo(option).Key), on ? QStringLiteral("1") : QStringLiteral("0"));
}

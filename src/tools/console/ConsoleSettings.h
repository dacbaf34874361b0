#pragma once

#include <QString>
#include <array>

// The console's persistent options: application "Bustalk", group
// "Settings", values "1"/"0" read with a number conversion.

// The settings application of the console.
inline constexpr const char* ConsoleSettingsApp = "Bustalk";

// One per persistent option, in the order of the settings table.
enum class ConsoleOption {
    Id, // btID "I&D?"
    Idn, // btIDN "*ID&N?"
    FindMatching, // CheckListForMatch
    CapsOnly, // Caps
    AllowMultiple, // AllowMultipleCommands
    AddCr, // btAddCR
    AddLf, // btAddLF
    SelectNext, // btSelectNextListItem
    AutoClear, // menu item AutoClear
    SendToFile, // menu item SendToFile
};
constexpr int ConsoleOptionCount = 10;

struct ConsoleOptionInfo {
    ConsoleOption Option;
    const char* Key; // settings key
    const char* Default; // value when the key is absent
    const char* Control; // control or menu item name
};

const std::array<ConsoleOptionInfo, ConsoleOptionCount>& ConsoleOptionTable();
const ConsoleOptionInfo& OptionInfo(ConsoleOption option);

// Where the console keeps its options. The program uses the per-user INI
// store; the command-line console keeps none.
class ConsoleSettingsStore {
public:
    virtual ~ConsoleSettingsStore() = default;
    virtual QString Read(const QString& key, const QString& defaultValue) = 0;
    virtual void Write(const QString& key, const QString& value) = 0;
};

class IniConsoleSettings : public ConsoleSettingsStore {
public:
    QString Read(const QString& key, const QString& defaultValue) override;
    void Write(const QString& key, const QString& value) override;
};

// An option as stored: non-zero is on; absent takes the table's default and
// a non-numeric value counts as 0.
bool ReadOption(ConsoleSettingsStore& store, ConsoleOption option);
void WriteOption(ConsoleSettingsStore& store, ConsoleOption option, bool on);

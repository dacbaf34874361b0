#pragma once

#include <QString>
#include <cstdint>

// What the program knows of the scope under test.
struct ScopeState {
    int16_t ScopeDevice = 0;
    QString ScopeName; // e.g. "TDS 544A"
    QString ScopeModel; // e.g. "544A": the catalogue key
    int16_t ScopeClass = 0;
    bool ScopeClass22 = false;
    QString ScopeFirmware;
    QString LogFolderName; // e.g. "LOG544A"
    // Caption of the main window's identity label: name and firmware.
    QString Label1Caption; // e.g. "TDS 754D, F/W: v4.2e"
};

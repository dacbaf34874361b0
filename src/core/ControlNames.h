#pragma once

#include <QLatin1String>
#include <QString>

// A control's name as the features ask for its state. It is made from a
// Latin-1 name, one of those below; a string literal or a QString does not
// turn into one, so a misspelt name does not compile.
class ControlName {
public:
    constexpr ControlName(QLatin1String name)
        : Name(name)
    {
    }
    ControlName(const char*) = delete;
    ControlName(const QString&) = delete;

    constexpr QLatin1String Latin1() const { return Name; }
    QString Text() const { return QString(Name); }

private:
    QLatin1String Name;
};

// The main window's control names: top-level menus, menu items and buttons.
// The window builds its controls under these names; the protocol and the
// features switch and trigger them by the same names.
namespace Control {

// File
inline constexpr QLatin1String F("F");
inline constexpr QLatin1String LogF("LogF");
inline constexpr QLatin1String CreateLogFile("CreateLogFile");
inline constexpr QLatin1String AppendLogFile("AppendLogFile");
inline constexpr QLatin1String CloseLogFile("CloseLogFile");
inline constexpr QLatin1String PrintStart("PrintStart");
inline constexpr QLatin1String ExportPdf("ExportPdf");
inline constexpr QLatin1String ExportResults("ExportResults");
inline constexpr QLatin1String CalibrationReport("CalibrationReport");
inline constexpr QLatin1String SendPending("SendPending");
inline constexpr QLatin1String Fs1("Fs1");
inline constexpr QLatin1String FExit("FExit");
// P/V
inline constexpr QLatin1String P("P");
inline constexpr QLatin1String FSeq("FSeq");
inline constexpr QLatin1String Ps1("Ps1");
inline constexpr QLatin1String SPC("SPC");
inline constexpr QLatin1String Acq("Acq");
inline constexpr QLatin1String Offset("Offset");
inline constexpr QLatin1String Gain("Gain");
inline constexpr QLatin1String BandWidth("BandWidth");
inline constexpr QLatin1String DelayChannels("DelayChannels");
inline constexpr QLatin1String TB("TB");
inline constexpr QLatin1String SampleRate("SampleRate");
inline constexpr QLatin1String DeltaTime("DeltaTime");
inline constexpr QLatin1String Tr("Tr");
inline constexpr QLatin1String TriggerTime("TriggerTime");
inline constexpr QLatin1String TriggerLevel("TriggerLevel");
inline constexpr QLatin1String TriggerSensitivity("TriggerSensitivity");
inline constexpr QLatin1String Os("Os");
inline constexpr QLatin1String OutputSignals("OutputSignals");
inline constexpr QLatin1String ProbeCompensator("ProbeCompensator");
// Utilities
inline constexpr QLatin1String U("U");
inline constexpr QLatin1String ViewErrorLog("ViewErrorLog");
inline constexpr QLatin1String FManual("FManual");
inline constexpr QLatin1String StationStandards("StationStandards");
inline constexpr QLatin1String Us1("Us1");
inline constexpr QLatin1String DisableAuto("DisableAuto");
// Settings
inline constexpr QLatin1String S("S");
inline constexpr QLatin1String GpibInterface("GpibInterface");
// View
inline constexpr QLatin1String V("V");
inline constexpr QLatin1String ShowTestStatus("ShowTestStatus");
inline constexpr QLatin1String ClearTests("ClearTests");
inline constexpr QLatin1String Vs1("Vs1");
inline constexpr QLatin1String ViewTestParameters("ViewTestParameters");
inline constexpr QLatin1String ShowVersions("ShowVersions");
inline constexpr QLatin1String ViewHistory("ViewHistory");
// About (a menu title that acts when chosen)
inline constexpr QLatin1String A("A");
// The window's buttons
inline constexpr QLatin1String HideStatus("HideStatus");
inline constexpr QLatin1String ClearTests2("ClearTests2");
inline constexpr QLatin1String ExitTestButton("ExitTestButton");

} // namespace Control

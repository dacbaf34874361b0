/*
 * Turns a GpibInterfaceChoice into the one-line setting text and back, stores it in the user's INI
 * settings, and tries out a bus. DriverSettingValue is the strict direction: SaveInterfaceChoice
 * writes only text it has produced, and an empty result means the choice was refused.
 * ChoiceFromSetting is the lenient direction and turns any text into a choice, so a bad stored
 * value can still be shown and corrected. TestConnection works from the setting text and station
 * file handed to it, not from the stored settings, and gathers everything, failures included, in
 * its report.
 */
#include "app/GpibInterface.h"

#include "app/Station.h"
#include "core/AppSettings.h"
#include "core/Context.h"
#include "core/ProgramEnd.h"
#include "core/ScriptedOperator.h"
#include "gpib/DriverChoice.h"
#include "gpib/GpibDevice.h"
#include "gpib/GpibDriver.h"
#include "gpib/GpibErrors.h"
#include "gpib/drivers/NativeGpibDriver.h"
#include "gpib/drivers/PrologixDriver.h"
#include "gpib/drivers/Vxi11Driver.h"
#include "tools/console/ConsoleBus.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

using Kind = GpibInterfaceChoice::Kind;

const QLatin1String DriverKey("GpibDriver");
const QLatin1String StationKey("SimStation");
const QLatin1String DefaultInterface("gpib0");

bool IsIpv6(const QString& host)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return host.count(QLatin1Char(':')) >= 2 && form.match(host).hasMatch();
}

// A host name or an IPv4 or IPv6 address, as the setting's forms can carry
// it (a colon or slash would end the host there).
bool CheckHost(const QString& host, const QString& what, QString* error)
{
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    if (host.isEmpty()) {
        *error = QStringLiteral("Give the host name or address of the %1.").arg(what);
        return false;
    }
    // 253 characters is the longest a DNS name can be in text form.
    if (host.size() > 253 || (!IsIpv6(host) && !name.match(host).hasMatch())) {
        *error = QStringLiteral("\"%1\" is no host name or address.").arg(host);
        return false;
    }
    return true;
}

// An empty port takes the form's default.
bool CheckPort(const QString& port, QString* error)
{
    if (port.isEmpty())
        return true;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // Text that is not one to five digits becomes 0, so the range test below refuses it together
    // with real numbers out of range. The five-digit limit also keeps toInt from overflowing.
    const int number = digits.match(port).hasMatch() ? port.toInt() : 0;
    if (number < 1 || number > 65535) {
        *error = QStringLiteral("The port must be a number from 1 to 65535, not \"%1\".").arg(port);
        return false;
    }
    return true;
}

bool CheckAbsolute(const QString& path, const QString& what, QString* error)
{
    if (path.isEmpty()) {
        *error = QStringLiteral("Give the %1.").arg(what);
        return false;
    }
    if (!path.startsWith(QLatin1Char('/'))) {
        *error = QStringLiteral("The %1 must be an absolute path (beginning with \"/\"), not \"%2\".")
                     .arg(what, path);
        return false;
    }
    return true;
}

// The brackets keep the address's own colons apart from the one before a port: "fe80::1" with port
// 5000 is written "[fe80::1]:5000".
QString HostPart(const QString& host)
{
    return IsIpv6(host) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

// Board 0 is written without a suffix: "ni" with board 0 gives "ni", with board 2 "ni:2".
QString NativeValue(const char* family, int board)
{
    const QString name = QLatin1String(family);
    return board == 0 ? name : name + QLatin1Char(':') + QString::number(board);
}

} // namespace

// Each case fills either `value` or `why`, and `why` decides what is returned. The checks write to
// the local `why`, so `error` may be null; when given, it is emptied on success.
QString DriverSettingValue(const GpibInterfaceChoice& choice, QString* error)
{
    QString why;
    QString value;
    const QString host = choice.Host.trimmed();
    const QString port = choice.Port.trimmed();
    switch (choice.Use) {
    case Kind::Automatic:
        value = QStringLiteral("auto");
        break;
    case Kind::Simulated: {
        // An empty file skips both checks and stands for the default station. The existence test
        // runs only after the path check has passed, so it cannot replace that check's message.
        // The path is not part of the value; SaveInterfaceChoice stores it under its own key.
        const QString file = choice.StationFile.trimmed();
        if (!file.isEmpty() && CheckAbsolute(file, QStringLiteral("station file"), &why)
            && !QFileInfo(file).isFile())
            why = QStringLiteral("The station file %1 does not exist.").arg(file);
        if (why.isEmpty())
            value = QStringLiteral("sim");
        break;
    }
    case Kind::LinuxGpib:
    case Kind::Ni:
        if (choice.Board < 0 || choice.Board > MaxGpibBoardIndex)
            why = QStringLiteral("The board index must be from 0 to %1.").arg(MaxGpibBoardIndex);
        else
            value = NativeValue(choice.Use == Kind::Ni ? "ni" : "linux-gpib", choice.Board);
        break;
    case Kind::PrologixNetwork:
        // The port is checked only once the host has passed, so `why` names the first problem. The
        // port goes through toInt, which drops leading zeros ("0080" becomes ":80"), and the
        // default port is left out.
        if (CheckHost(host, QStringLiteral("adapter"), &why) && CheckPort(port, &why)) {
            value = QStringLiteral("prologix:") + HostPart(host);
            if (!port.isEmpty() && port.toInt() != PrologixDriver::DefaultPort)
                value += QLatin1Char(':') + QString::number(port.toInt());
        }
        break;
    case Kind::PrologixSerial:
        // The leading slash of the path is what tells a serial device from a network host when the
        // value is read back; CheckHost lets no slash into a host.
        if (CheckAbsolute(choice.Device.trimmed(), QStringLiteral("serial device"), &why))
            value = QStringLiteral("prologix:") + choice.Device.trimmed();
        break;
    case Kind::Gateway: {
        const QString interface = choice.Interface.trimmed();
        static const QRegularExpression word(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,31}$"));
        if (!CheckHost(host, QStringLiteral("gateway"), &why) || !CheckPort(port, &why))
            break;
        if (!interface.isEmpty() && !word.match(interface).hasMatch()) {
            why = QStringLiteral("The interface name must be a word such as gpib0, not \"%1\".")
                      .arg(interface);
            break;
        }
        value = QStringLiteral("vxi11:") + HostPart(host);
        // Any port given is written here, since leaving it out means asking the portmapper. Host
        // "fe80::1", port "5000" and interface "gpib1" give "vxi11:[fe80::1]:5000/gpib1".
        if (!port.isEmpty())
            value += QLatin1Char(':') + QString::number(port.toInt());
        if (!interface.isEmpty() && interface != DefaultInterface)
            value += QLatin1Char('/') + interface;
        break;
    }
    case Kind::Library:
        if (CheckAbsolute(choice.Library.trimmed(), QStringLiteral("GPIB library"), &why))
            value = choice.Library.trimmed();
        break;
    }
    if (error)
        *error = why;
    return why.isEmpty() ? value : QString();
}

GpibInterfaceChoice ChoiceFromSetting(const QString& value, const QString& stationFile)
{
    const QString trimmed = value.trimmed();
    // The lower-case copy serves only to recognise keywords and prefixes. Hosts, devices and paths
    // are cut from `trimmed`, because paths are case-sensitive.
    const QString key = trimmed.toLower();
    GpibInterfaceChoice choice;
    choice.StationFile = stationFile;
    if (key.isEmpty() || key == QLatin1String("auto")) {
        choice.Use = Kind::Automatic;
    } else if (key == QLatin1String("sim")) {
        choice.Use = Kind::Simulated;
    } else if (const NativeBoardValue native = ParseNativeBoard(trimmed); native.Native) {
        choice.Use = native.Ni ? Kind::Ni : Kind::LinuxGpib;
        choice.Board = native.Board < 0 ? 0 : native.Board;
    } else if (key.startsWith(QLatin1String("prologix:"))) {
        // 9 is the length of "prologix:"; the 6 used further down is that of "vxi11:".
        const QString target = trimmed.mid(9).trimmed();
        if (target.startsWith(QLatin1Char('/'))) {
            choice.Use = Kind::PrologixSerial;
            choice.Device = target;
        } else {
            // As the adapter backend reads it.
            choice.Use = Kind::PrologixNetwork;
            const PrologixDriver::NetworkTarget where = PrologixDriver::SplitNetworkTarget(target);
            choice.Host = where.Host;
            if (where.HasPort)
                choice.Port = where.Port;
        }
    } else if (key.startsWith(QLatin1String("vxi11:"))) {
        choice.Use = Kind::Gateway;
        Vxi11Driver::Target target;
        if (Vxi11Driver::ParseTarget(trimmed.mid(6), &target, nullptr)) {
            choice.Host = target.Host;
            choice.Port = target.Port > 0 ? QString::number(target.Port) : QString();
            choice.Interface = target.Interface;
        } else {
            // Shown as it stands, for the technician to correct.
            choice.Host = trimmed.mid(6).trimmed();
        }
    } else {
        // Nothing is checked here: text that is no absolute path is kept as it is and refused only
        // when DriverSettingValue sees it.
        choice.Use = Kind::Library;
        choice.Library = trimmed;
    }
    return choice;
}

GpibInterfaceChoice StoredInterfaceChoice()
{
    return ChoiceFromSetting(StoredDriverSetting(), SettingText(StationKey, QString()));
}

// `error` must not be null here, unlike in DriverSettingValue; `value` may be. On failure *value
// is left as it was.
bool SaveInterfaceChoice(const GpibInterfaceChoice& choice, QString* value, QString* error)
{
    QString why;
    const QString setting = DriverSettingValue(choice, &why);
    if (setting.isEmpty()) {
        *error = why;
        return false;
    }
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"),
        QLatin1String(SettingsAppName));
    settings.beginGroup(QStringLiteral("Settings"));
    // The station file is written only for the simulated station, so choosing another interface
    // keeps the stored one for later.
    settings.setValue(DriverKey, setting);
    if (choice.Use == Kind::Simulated)
        settings.setValue(StationKey, choice.StationFile.trimmed());
    settings.endGroup();
    // QSettings holds changes in memory, so a write failure shows in status() only after sync().
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("The settings file %1 cannot be written; the GPIB interface is not saved.")
                     .arg(settings.fileName());
        return false;
    }
    if (value)
        *value = setting;
    return true;
}

ConnectionReport TestConnection(
    const QString& value, const QString& stationFile, const std::atomic<bool>& cancel)
{
    ConnectionReport report;
    // Its own driver and station: the program's bus is never touched.
    DriverChoice choice = ChooseDriver(value, NativeGpibDriver::AllLibraryNames());
    // Declared before `ctx`, which borrows the station's driver and clock, so the station is
    // destroyed after it.
    std::unique_ptr<Station> station;
    switch (choice.Use) {
    case DriverChoice::Kind::Unavailable:
        // Bus stays empty on this path, which tells the form to show the error alone.
        report.Error = choice.Message;
        return report;
    case DriverChoice::Kind::Native:
        station = Station::OpenNative(std::move(choice.Driver));
        break;
    case DriverChoice::Kind::Simulated: {
        report.Note = choice.Message;
        const QString file = stationFile.trimmed().isEmpty() ? DefaultStationFile() : stationFile.trimmed();
        station = Station::OpenSimulated(file, 0.0, &report.Error);
        if (!station)
            return report;
        break;
    }
    }
    report.Bus = station->Description();
    if (cancel) {
        report.Cancelled = true;
        return report;
    }

    // Every question the bus layer would ask a person gets its affirmative
    // answer: the test goes on to the next listener and ends.
    ScriptedOperator quiet;
    Context ctx;
    ctx.Driver = station->Driver();
    ctx.Time = station->Time();
    ctx.Op = &quiet;
    ctx.State.DefaultTimeout = Gpib::T3s;
    try {
        GpibInitBus(ctx, -1);
        // Read straight after the search, before another driver call can replace the status.
        const GpibStatus status = ctx.Driver->Status();
        if (status.ibsta & Gpib::ERR) {
            report.Error = status.iberr == Gpib::EBUS ? QStringLiteral("No listeners found.")
                                                      : GpibErrorText(status.iberr);
            return report;
        }
        // Element 0 holds the count and the addresses follow from element 1, so with a count of 2
        // the loop reads elements 1 and 2.
        const int count = ctx.State.ListenerList[0];
        if (count == 0) {
            report.Error = QStringLiteral("No listeners found.");
            return report;
        }
        if (OpenConsoleDevice(ctx) == 0) {
            report.Error = QStringLiteral("No device handle could be had on the bus.");
            return report;
        }
        for (int i = 1; i <= count; ++i) {
            // Read before each listener, so a cancelled report keeps those already identified.
            if (cancel) {
                report.Cancelled = true;
                return report;
            }
            const int address = ctx.State.ListenerList[static_cast<size_t>(i)];
            report.Listeners.push_back({ address, IdentifyDevice(ctx, address, IdQueries()) });
        }
    } catch (const ProgramEnded&) {
        // The exception ends this test only, and listeners already in the report stay there.
        report.Error = QStringLiteral("The bus layer gave up on this bus.");
    }
    return report;
}

/*
 * Turns a textual setting into an opened bus driver, a request for the simulated station, or a
 * refusal with a message. At start-up the stored value is read, the environment variable may
 * replace it, and the winner goes to the resolver, which tests keywords first, then prefixes, then
 * library names. The driver is opened during that resolution, so a Native result already owns it.
 * An empty value or `auto` falls back to simulation when nothing opens, whereas a driver asked for
 * by name ends as Unavailable.
 */
#include "gpib/DriverChoice.h"

#include "gpib/drivers/NativeGpibDriver.h"
#include "gpib/drivers/PrologixDriver.h"
#include "gpib/drivers/Vxi11Driver.h"

#include <QSettings>

namespace {

// Any backend's opening as the choice: the driver to use, or why it is unavailable.
template <typename Backend> DriverChoice Native(BackendOpening<Backend> result)
{
    DriverChoice choice;
    if (result.Driver) {
        choice.Use = DriverChoice::Kind::Native;
        choice.Driver = std::move(result.Driver);
    } else {
        choice.Use = DriverChoice::Kind::Unavailable;
        choice.Message = result.Error;
    }
    return choice;
}

} // namespace

NativeBoardValue ParseNativeBoard(const QString& value)
{
    const QString key = value.trimmed().toLower();
    NativeBoardValue result;
    QString rest;
    for (const QLatin1String family : { QLatin1String("linux-gpib"), QLatin1String("ni") }) {
        // The colon belongs to the test: "nix" is not taken for the family "ni" and goes on to be
        // treated as a library name.
        if (key == family || key.startsWith(family + QLatin1Char(':'))) {
            result.Native = true;
            result.Ni = family == QLatin1String("ni");
            rest = key.mid(family.size());
        }
    }
    // A family without a board keeps the default Board 0, so "ni" and "ni:0" mean the same.
    if (!result.Native || rest.isEmpty())
        return result;
    // Digits only: no sign, blank or radix prefix that toInt would take.
    const QString digits = rest.mid(1);
    // Two digits at most keep toInt far from overflow. "ni:07" gives board 7, "ni:007" is refused
    // for its length, and "ni:16" passes here but fails the range test below.
    bool ok = !digits.isEmpty() && digits.size() <= 2;
    for (const QChar c : digits)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int board = ok ? digits.toInt() : -1;
    result.Board = board >= 0 && board <= MaxGpibBoardIndex ? board : -1;
    return result;
}

QString StoredDriverSetting(QSettings& settings)
{
    // The settings object belongs to the caller, so the group opened here must be closed again
    // before returning.
    settings.beginGroup(QStringLiteral("Settings"));
    const QString value = settings.value(QStringLiteral("GpibDriver")).toString();
    settings.endGroup();
    return value;
}

QString StoredDriverSetting()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veriscope"),
        QStringLiteral("Veriscope PV"));
    return StoredDriverSetting(settings);
}

QString EffectiveDriverSetting(const QString& stored, QString* source)
{
    const QString environment = qEnvironmentVariable(GpibDriverEnvironment).trimmed();
    QString value;
    QString from;
    if (!environment.isEmpty()) {
        value = environment;
        from = QString::fromLatin1(GpibDriverEnvironment);
    } else if (!stored.trimmed().isEmpty()) {
        value = stored.trimmed();
        from = QStringLiteral("setting GpibDriver");
    } else {
        value = QStringLiteral("auto");
        from = QStringLiteral("default");
    }
    if (source)
        *source = from;
    return value;
}

DriverChoice ChooseDriver(const QString& value, const QStringList& autoLibraries)
{
    // Two forms are kept: the lower-case key for comparing, and the text as typed for paths, host
    // names and messages, where case can matter.
    const QString trimmed = value.trimmed();
    const QString key = trimmed.toLower();
    DriverChoice choice;
    if (key.isEmpty() || key == QLatin1String("auto")) {
        auto result = NativeGpibDriver::OpenFirst(autoLibraries);
        if (result.Driver) {
            choice = Native(std::move(result));
        } else {
            choice.Use = DriverChoice::Kind::Simulated;
            // The simulated station is a usable result here, yet the reason no library opened is
            // kept for the operator.
            choice.Message = result.Error;
        }
    } else if (key == QLatin1String("sim")) {
        choice.Use = DriverChoice::Kind::Simulated;
    } else if (const NativeBoardValue native = ParseNativeBoard(trimmed); native.Native) {
        if (native.Board < 0) {
            choice.Use = DriverChoice::Kind::Unavailable;
            choice.Message = QStringLiteral("%1: the board index must be a whole number from 0 to %2.")
                                 .arg(trimmed)
                                 .arg(MaxGpibBoardIndex);
        } else {
            choice = Native(NativeGpibDriver::Open(
                native.Ni ? NativeGpibDriver::Flavour::Ni : NativeGpibDriver::Flavour::LinuxGpib,
                native.Board));
        }
    } else if (key.startsWith(QLatin1String("prologix:"))) {
        // The prefix "prologix:" is 9 characters long. The rest is cut from the typed text, not
        // from the key, so a path such as /dev/ttyUSB0 keeps its capitals.
        choice = Native(PrologixDriver::Open(trimmed.mid(9)));
    } else if (key.startsWith(QLatin1String("vxi11:"))) {
        choice = Native(Vxi11Driver::Open(trimmed.mid(6)));
    } else if (trimmed.startsWith(QLatin1Char('/')) || !trimmed.contains(QLatin1Char('/'))) {
        // An absolute path, or a bare library name the system loader finds
        // in its own trusted folders.
        choice = Native(NativeGpibDriver::OpenLibrary(trimmed));
    } else {
        // A relative path would load whatever lies in the current folder.
        choice.Use = DriverChoice::Kind::Unavailable;
        choice.Message
            = QStringLiteral("%1: a GPIB driver library must be given by its absolute path.").arg(trimmed);
    }
    // Set after the branches, because those that call Native() replace the whole choice and would
    // wipe an earlier Value.
    choice.Value = trimmed.isEmpty() ? QStringLiteral("auto") : trimmed;
    return choice;
}

DriverChoice ChooseDriver()
{
    QString source;
    const QString value = EffectiveDriverSetting(StoredDriverSetting(), &source);
    DriverChoice choice = ChooseDriver(value, NativeGpibDriver::AllLibraryNames());
    // The resolver sees just the value, so Source stays empty unless it is filled in here.
    choice.Source = source;
    return choice;
}

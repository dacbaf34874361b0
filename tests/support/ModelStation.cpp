/*
 * Builds a changed copy of the default station in a temporary folder and starts the program on it
 * without a window. StartUp writes the station file, opens it as a simulated bench, fills the
 * context from that bench, builds the protocol on the context and then runs the program's loading
 * steps. A failure to write or open the station stops it early with Error set.
 */
#include "support/ModelStation.h"
#include "support/TestPaths.h"

#include "app/BuiltIns.h"
#include "app/StartUp.h"
#include "sim/SimStation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace {

const QString DefaultStationFolder = StationsFolder() + QStringLiteral("/default");

} // namespace

ModelStation::ModelStation(const Options& options)
    : Opts(options)
{
}

QString ModelStation::WriteStationFile()
{
    const QDir source(DefaultStationFolder);
    for (const QString& name : source.entryList(QDir::Files)) {
        // station.json is left out because it is written anew below. QFile::copy does not
        // overwrite, so a second call keeps the files copied by the first.
        if (name != QLatin1String("station.json"))
            QFile::copy(source.filePath(name), Dir.filePath(name));
    }
    QFile json(source.filePath(QStringLiteral("station.json")));
    if (!json.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("cannot read the default station");
        return QString();
    }
    QJsonObject root = QJsonDocument::fromJson(json.readAll()).object();
    QJsonObject scope = root.value(QStringLiteral("scope")).toObject();
    scope[QStringLiteral("model")] = Opts.Model;
    scope[QStringLiteral("faults")] = Opts.ScopeFaults;
    // These keys are applied last, so a "model" or "faults" among them replaces the value set
    // above.
    for (auto it = Opts.ScopeSettings.begin(); it != Opts.ScopeSettings.end(); ++it)
        scope[it.key()] = it.value();
    root[QStringLiteral("scope")] = scope;
    QJsonArray devices;
    for (const QJsonValue device : root.value(QStringLiteral("devices")).toArray()) {
        QJsonObject entry = device.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        if (Opts.WithoutDevices.contains(name))
            continue;
        // This replaces the device's own faults as a whole; devices not named keep theirs.
        if (Opts.DeviceFaults.contains(name))
            entry[QStringLiteral("faults")] = Opts.DeviceFaults.value(name);
        devices.append(entry);
    }
    root[QStringLiteral("devices")] = devices;
    // Cables from a device that is gone go with it.
    QJsonArray links;
    for (const QJsonValue link : root.value(QStringLiteral("links")).toArray()) {
        bool kept = true;
        for (const QString& name : Opts.WithoutDevices) {
            for (const char* end : { "from", "to" }) {
                // Link ends are matched up to the colon, so leaving out "CAL" drops a cable at
                // "CAL:OUT" but keeps one at "CAL2:OUT".
                if (link.toObject().value(QLatin1String(end)).toString().startsWith(name + QLatin1Char(':')))
                    kept = false;
            }
        }
        if (kept)
            links.append(link);
    }
    root[QStringLiteral("links")] = links;
    const QString stationFile = Dir.filePath(QStringLiteral("station.json"));
    QFile out(stationFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson()) < 0) {
        Error = QStringLiteral("cannot write the station file");
        return QString();
    }
    return stationFile;
}

bool ModelStation::StartUp()
{
    // User settings in INI format go into the temporary folder, so one station's settings do not
    // reach the next.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
    const QString stationFile = WriteStationFile();
    if (stationFile.isEmpty())
        return false;

    Bench = Station::OpenSimulated(stationFile, 0.0, &Error);
    if (!Bench)
        return false;
    // The context borrows raw pointers to the bench, the operator and the dialogs, which this
    // object owns, so it must not be used after the ModelStation is gone.
    Ctx.Driver = Bench->Driver();
    Ctx.Time = Bench->Time();
    Ctx.Op = &Op;
    Ctx.LogForms = &LogForms;
    Ctx.State.AppDataFolder = Dir.filePath(QStringLiteral("Veriscope"));
    Ctx.State.StationFolder = Bench->StationFolder();
    Protocol = std::make_unique<TestProtocol>(Ctx, View, StandardTests(), StandardRoutines());
    // The protocol takes the context when it is built, so the host can be set only afterwards, and
    // has to be set before the loading steps.
    Ctx.Host = Protocol.get();
    Protocol->SetSimulated(true);
    // The bench also stands in where partial auto mode asks for a hand-set
    // generator.
    Bench->Simulation()->Bench().Install(Op);
    // This answer must be in place before the start-up steps below, which may ask the question.
    if (Opts.Manual)
        Op.AnswerWhen(QStringLiteral("Auto mode possible"), ButtonNo);

    BeginLoad(Ctx, *Protocol);
    LoadProgram(Ctx, *Protocol);
    FirstActivation(Ctx, *Protocol);
    return true;
}

QStringList ModelStation::DisplayLines() const
{
    // Lines are split at CR LF, so text ending in one gives an empty last entry.
    return Protocol->DisplayText().split(QStringLiteral("\r\n"));
}

#include "sim/SimStation.h"

#include "core/BoundedFile.h"
#include "sim/SimDevice.h"
#include "sim/instruments/Attenuator.h"
#include "sim/instruments/CalibrationGenerator.h"
#include "sim/instruments/Fluke5100.h"
#include "sim/instruments/Fluke6060.h"
#include "sim/instruments/Sg5030.h"
#include "sim/instruments/SmeGenerator.h"
#include "sim/instruments/SwitchMatrix.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <functional>
#include <set>

namespace {

const QStringList BenchPorts = { QStringLiteral("SG504"), QStringLiteral("TG501"), QStringLiteral("PG506"),
    QStringLiteral("CALIBRATOR"), QStringLiteral("COUPLER"), QStringLiteral("TEE") };

// The instrument types a station file may name: one row per type with the
// name the program's prompts use for it (empty: never prompted by name) and
// how to build it.
struct InstrumentType {
    QString Key;
    QString Display;
    std::function<std::shared_ptr<SimDevice>(const QString& name, const InstrumentFaults& faults)> Make;
};

template <typename Device, typename... Args> auto Builder(Args... args)
{
    return [=](const QString& name, const InstrumentFaults& faults) -> std::shared_ptr<SimDevice> {
        auto device = std::make_shared<Device>(name, args...);
        device->SetFaults(faults);
        return device;
    };
}

const std::vector<InstrumentType>& InstrumentTypes()
{
    static const std::vector<InstrumentType> types = {
        { QStringLiteral("SG5030"), QStringLiteral("SG 5030"), Builder<Sg5030>() },
        { QStringLiteral("SME02"), QStringLiteral("R&S SME02"), Builder<SmeGenerator>(2) },
        { QStringLiteral("SME03"), QStringLiteral("R&S SME03"), Builder<SmeGenerator>(3) },
        { QStringLiteral("SME06"), QStringLiteral("R&S SME06"), Builder<SmeGenerator>(6) },
        { QStringLiteral("FLUKE6060B"), QStringLiteral("Fluke 6060B"),
            Builder<Fluke6060>(QStringLiteral("6060B")) },
        { QStringLiteral("FLUKE6061A"), QStringLiteral("Fluke 6061A"),
            Builder<Fluke6060>(QStringLiteral("6061A")) },
        { QStringLiteral("FLUKE6062A"), QStringLiteral("Fluke 6062A"),
            Builder<Fluke6060>(QStringLiteral("6062A")) },
        { QStringLiteral("FLUKE5100A"), QStringLiteral("Fluke 5100A/B"), Builder<Fluke5100>() },
        { QStringLiteral("FLUKE5100B"), QStringLiteral("Fluke 5100A/B"), Builder<Fluke5100>() },
        { QStringLiteral("CG5001"), QStringLiteral("CG 5001"), Builder<CalibrationGenerator>(5001) },
        { QStringLiteral("CG5011"), QStringLiteral("CG 5011"), Builder<CalibrationGenerator>(5011) },
        { QStringLiteral("SI5020"), QString(), Builder<SwitchMatrix>(5020) },
        { QStringLiteral("SI5010"), QString(), Builder<SwitchMatrix>(5010) },
        { QStringLiteral("AT5010"), QString(), Builder<Attenuator>() },
        { QStringLiteral("PG509"), QString(), Builder<Pg509>() },
    };
    return types;
}

const InstrumentType* FindInstrumentType(const QString& key)
{
    for (const InstrumentType& type : InstrumentTypes())
        if (type.Key == key)
            return &type;
    return nullptr;
}

int LineOf(const QByteArray& data, int offset)
{
    return 1 + static_cast<int>(data.left(offset).count('\n'));
}

} // namespace

SimStation::SimStation()
    : Bus(std::make_unique<SimBus>(Time))
    , BenchPtr(std::make_unique<ManualBench>(Net))
{
}

SimStation::~SimStation() = default;

QString SimStation::DisplayName(const QString& type)
{
    const InstrumentType* row = FindInstrumentType(type);
    return row ? row->Display : QString();
}

std::shared_ptr<SimDevice> SimStation::Device(const QString& name) const
{
    return Net.Device(name);
}

int SimStation::AddressOf(const QString& name) const
{
    const auto it = Addresses.find(name);
    return it == Addresses.end() ? 0 : it->second;
}

QStringList SimStation::DeviceNames() const
{
    QStringList names;
    for (const auto& [name, address] : Addresses)
        names << name;
    return names;
}

std::unique_ptr<SimStation> SimStation::Load(const QString& path, QString* error, const ScopeFactory& scope)
{
    auto fail = [&](const QString& problem) -> std::unique_ptr<SimStation> {
        if (error)
            *error = path + QStringLiteral(": ") + problem;
        return nullptr;
    };
    QByteArray data;
    QString why;
    switch (ReadBoundedFile(path, StationFileLimit, &data, &why)) {
    case BoundedRead::Ok:
        break;
    case BoundedRead::Missing:
    case BoundedRead::Unreadable:
        return fail(QStringLiteral("cannot be read: ") + why);
    default:
        return fail(why);
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(QStringLiteral("line %1: %2").arg(LineOf(data, parse.offset)).arg(parse.errorString()));
    if (!document.isObject())
        return fail(QStringLiteral("line 1: a station file is one JSON object"));
    std::unique_ptr<SimStation> station(new SimStation);
    station->Folder = QFileInfo(path).absolutePath();
    QString problem;
    if (!station->Build(document.object(), scope, &problem))
        return fail(problem);
    return station;
}

bool SimStation::Build(const QJsonObject& root, const ScopeFactory& scopeFactory, QString* error)
{
    auto fail = [error](const QString& key, const QString& problem) {
        *error = key + QStringLiteral(": ") + problem;
        return false;
    };
    static const QStringList topKeys = { QStringLiteral("name"), QStringLiteral("scope"),
        QStringLiteral("devices"), QStringLiteral("rfSwitch"), QStringLiteral("links"),
        QStringLiteral("cablesPlugged"), QStringLiteral("comment") };
    for (const QString& key : root.keys())
        if (!topKeys.contains(key))
            return fail(key, QStringLiteral("unknown key"));
    StationName = root.value(QStringLiteral("name")).toString();
    std::map<QString, QString> types; // device name -> type
    std::set<int> usedAddresses;
    auto checkAddress = [&](const QJsonValue& value, const QString& key) {
        if (!value.isDouble() || value.toDouble() != std::floor(value.toDouble()))
            return fail(key, QStringLiteral("must be a whole number from 1 to 30"));
        // Checked as the number written: one beyond int's range must not
        // read as some other address.
        const double written = value.toDouble();
        if (written < 1 || written > 30)
            return fail(key, QStringLiteral("address %1 is outside 1-30").arg(written, 0, 'f', 0));
        const int address = static_cast<int>(written);
        if (!usedAddresses.insert(address).second)
            return fail(key, QStringLiteral("address %1 is used twice").arg(address));
        return true;
    };

    // Instruments first: the scope's outputs and inputs join them on the network.
    const QJsonValue devices = root.value(QStringLiteral("devices"));
    if (!devices.isUndefined() && !devices.isArray())
        return fail(QStringLiteral("devices"), QStringLiteral("must be a list"));
    const QJsonArray list = devices.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString key = QStringLiteral("devices[%1]").arg(i);
        if (!list[i].isObject())
            return fail(key, QStringLiteral("must be an object"));
        const QJsonObject entry = list[i].toObject();
        for (const QString& field : entry.keys())
            if (field != QLatin1String("name") && field != QLatin1String("type")
                && field != QLatin1String("address") && field != QLatin1String("faults"))
                return fail(key + QLatin1Char('.') + field, QStringLiteral("unknown key"));
        const QString name = entry.value(QStringLiteral("name")).toString();
        if (name.isEmpty() || name.contains(QLatin1Char(':')))
            return fail(key + QStringLiteral(".name"), QStringLiteral("a name without \":\" is required"));
        if (name == QLatin1String("SCOPE") || name == QLatin1String("BENCH") || types.count(name))
            return fail(key + QStringLiteral(".name"), QStringLiteral("\"%1\" is already taken").arg(name));
        const QString type = entry.value(QStringLiteral("type")).toString().toUpper();
        const InstrumentType* typeRow = FindInstrumentType(type);
        if (!typeRow)
            return fail(key + QStringLiteral(".type"),
                QStringLiteral("unknown instrument type \"%1\"")
                    .arg(entry.value(QStringLiteral("type")).toString()));
        if (!checkAddress(entry.value(QStringLiteral("address")), key + QStringLiteral(".address")))
            return false;
        InstrumentFaults faults;
        const QJsonValue faultValue = entry.value(QStringLiteral("faults"));
        if (!faultValue.isUndefined() && !faultValue.isObject())
            return fail(key + QStringLiteral(".faults"), QStringLiteral("must be an object"));
        QString faultError;
        if (!InstrumentFaults::FromJson(
                faultValue.toObject(), key + QStringLiteral(".faults"), &faults, &faultError)) {
            *error = faultError;
            return false;
        }
        auto device = typeRow->Make(name, faults);
        types[name] = type;
        Net.AddDevice(name, device);
        Addresses[name] = entry.value(QStringLiteral("address")).toInt();
        if (!faults.Missing)
            Bus->Attach(Addresses[name], device);
        if (!typeRow->Display.isEmpty())
            BenchPtr->SetInstrumentNode(typeRow->Display, name + QStringLiteral(":OUT"));
    }

    // Links.
    const QJsonValue links = root.value(QStringLiteral("links"));
    if (!links.isUndefined() && !links.isArray())
        return fail(QStringLiteral("links"), QStringLiteral("must be a list"));
    const QJsonArray linkList = links.toArray();
    QStringList cables;
    // Links name every instrument they touch, so one cannot simply be left out
    // of "devices": the way to take it away is its fault "missing".
    const QString takeAway = QStringLiteral(
        " (to take an instrument away, keep it in \"devices\" and give it the fault \"missing\")");
    auto nodeProblem = [&](const QString& node) -> QString {
        const QString problem = QStringLiteral("\"%1\" is no point of this station").arg(node);
        const qsizetype colon = node.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return {};
        const QString device = node.left(colon);
        const QString port = node.mid(colon + 1);
        if (port.isEmpty())
            return problem;
        if (device == QLatin1String("BENCH"))
            return BenchPorts.contains(port) ? QString() : problem;
        if (device == QLatin1String("SCOPE") || types.count(device) != 0)
            return {};
        return problem + takeAway;
    };
    for (qsizetype i = 0; i < linkList.size(); ++i) {
        const QString key = QStringLiteral("links[%1]").arg(i);
        if (!linkList[i].isObject())
            return fail(key, QStringLiteral("must be an object"));
        const QJsonObject entry = linkList[i].toObject();
        StationLink link;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const QString field = it.key();
            const QJsonValue value = it.value();
            const QString where = key + QLatin1Char('.') + field;
            static const QStringList texts
                = { QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("relay"),
                      QStringLiteral("rfSwitch"), QStringLiteral("cable"), QStringLiteral("attenuator") };
            static const QStringList numbers = { QStringLiteral("delay"), QStringLiteral("gain"),
                QStringLiteral("lossDbAt1GHz"), QStringLiteral("pad"), QStringLiteral("termination") };
            if (texts.contains(field)) {
                if (!value.isString() || value.toString().isEmpty())
                    return fail(where, QStringLiteral("must be a text"));
            } else if (numbers.contains(field)) {
                if (!value.isDouble() || value.toDouble() < 0)
                    return fail(where, QStringLiteral("must be a number, 0 or more"));
            } else {
                return fail(where, QStringLiteral("unknown key"));
            }
            const QString text = value.toString();
            const double number = value.toDouble();
            if (field == QLatin1String("from") || field == QLatin1String("to")) {
                if (const QString problem = nodeProblem(text); !problem.isEmpty())
                    return fail(where, problem);
                (field == QLatin1String("from") ? link.From : link.To) = text;
            } else if (field == QLatin1String("relay")) {
                const qsizetype colon = text.indexOf(QLatin1Char(':'));
                const QString device = text.left(colon);
                const auto type = types.find(device);
                if (colon < 0 || type == types.end() || !type->second.startsWith(QLatin1String("SI")))
                    return fail(where,
                        QStringLiteral("\"%1\" names no switch of this station").arg(text)
                            + (colon >= 0 && type == types.end() ? takeAway : QString()));
                if (!SwitchMatrix::ValidRelay(text.mid(colon + 1).toUpper()))
                    return fail(
                        where, QStringLiteral("\"%1\" is no relay (A0-A9, B0-B9)").arg(text.mid(colon + 1)));
                link.Relay = device + QLatin1Char(':') + text.mid(colon + 1).toUpper();
            } else if (field == QLatin1String("attenuator")) {
                const auto type = types.find(text);
                if (type == types.end()
                    || (type->second != QLatin1String("AT5010") && type->second != QLatin1String("PG509")))
                    return fail(where,
                        QStringLiteral("\"%1\" names no attenuator of this station").arg(text)
                            + (type == types.end() ? takeAway : QString()));
                link.Attenuator = text;
            } else if (field == QLatin1String("rfSwitch")) {
                link.RfPosition = text;
            } else if (field == QLatin1String("cable")) {
                link.Cable = text;
                cables << text;
            } else if (field == QLatin1String("delay")) {
                link.Delay = number;
            } else if (field == QLatin1String("gain")) {
                if (number <= 0 || number > 1)
                    return fail(where, QStringLiteral("must lie above 0 and at most 1"));
                link.Gain = number;
            } else if (field == QLatin1String("lossDbAt1GHz")) {
                link.LossDbAt1GHz = number;
            } else if (field == QLatin1String("pad")) {
                if (number < 1)
                    return fail(where, QStringLiteral("a pad divides by 1 or more"));
                link.Pad = number;
            } else if (field == QLatin1String("termination")) {
                link.Termination = number;
            }
        }
        if (link.From.isEmpty() || link.To.isEmpty())
            return fail(key, QStringLiteral("\"from\" and \"to\" are required"));
        if (link.From == link.To)
            return fail(key, QStringLiteral("joins \"%1\" to itself").arg(link.From));
        Net.AddLink(link);
    }
    const QJsonValue rf = root.value(QStringLiteral("rfSwitch"));
    if (!rf.isUndefined() && !rf.isString())
        return fail(QStringLiteral("rfSwitch"), QStringLiteral("must be a text"));
    Net.SetRfPosition(rf.toString());
    const QJsonValue plugged = root.value(QStringLiteral("cablesPlugged"));
    if (!plugged.isUndefined() && !plugged.isBool())
        return fail(QStringLiteral("cablesPlugged"), QStringLiteral("must be true or false"));
    if (plugged.toBool(true))
        for (const QString& cable : cables)
            Net.SetPlugged(cable, true);
    BenchPtr->SetHomeCables(cables);
    BenchPtr->Attach();

    // The scope last: it may look at the network as soon as it exists.
    const QJsonValue scopeValue = root.value(QStringLiteral("scope"));
    if (!scopeValue.isObject())
        return fail(QStringLiteral("scope"), QStringLiteral("an object describing the scope is required"));
    const QJsonObject scopeSection = scopeValue.toObject();
    if (!checkAddress(scopeSection.value(QStringLiteral("address")), QStringLiteral("scope.address")))
        return false;
    QString scopeError;
    std::shared_ptr<SimDevice> scope = scopeFactory(scopeSection, Net, &scopeError);
    if (!scope)
        return fail(QStringLiteral("scope"),
            scopeError.isEmpty() ? QStringLiteral("the scope cannot be built") : scopeError);
    Net.AddDevice(QStringLiteral("SCOPE"), scope);
    Addresses[QStringLiteral("SCOPE")] = scopeSection.value(QStringLiteral("address")).toInt();
    Bus->Attach(Addresses[QStringLiteral("SCOPE")], scope);
    return true;
}

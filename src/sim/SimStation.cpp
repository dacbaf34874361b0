/*
 * Turns a JSON station file into a simulated station: devices on the bus, links in the signal
 * network and a manual bench that knows the cables. Load reads and parses the file, then Build
 * passes its sections to a Reader in the order instruments, network, scope. The Reader remembers
 * the device types and addresses it has met, so that later sections can be checked against earlier
 * ones. The first problem ends the reading, and Load returns null with the file's path in front of
 * the error text.
 */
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

// What a link may name an instrument of a type as: the switch of its
// "relay", or its "attenuator".
enum class LinkUse { None, Relays, Attenuator };

// The instrument types a station file may name: one row per type with the
// name the program's prompts use for it (empty: never prompted by name),
// what links may use it for and how to build it.
struct InstrumentType {
    QString Key;
    QString Display;
    LinkUse Use;
    std::function<std::shared_ptr<SimDevice>(const QString& name, const InstrumentFaults& faults)> Make;
};

// Wraps a constructor call as a Make function. The arguments are copied into the lambda, so one
// row can build as many devices as the file asks for: Builder<SmeGenerator>(3) constructs
// SmeGenerator(name, 3) at each call. The faults are set before the device is handed out.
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
    // Built at the first call and constant afterwards, so pointers to its rows stay valid;
    // Reader::Types keeps such pointers.
    static const std::vector<InstrumentType> types = {
        { QStringLiteral("SG5030"), QStringLiteral("SG 5030"), LinkUse::None, Builder<Sg5030>() },
        { QStringLiteral("SME02"), QStringLiteral("R&S SME02"), LinkUse::None, Builder<SmeGenerator>(2) },
        { QStringLiteral("SME03"), QStringLiteral("R&S SME03"), LinkUse::None, Builder<SmeGenerator>(3) },
        { QStringLiteral("SME06"), QStringLiteral("R&S SME06"), LinkUse::None, Builder<SmeGenerator>(6) },
        { QStringLiteral("FLUKE6060B"), QStringLiteral("Fluke 6060B"), LinkUse::None,
            Builder<Fluke6060>(QStringLiteral("6060B")) },
        { QStringLiteral("FLUKE6061A"), QStringLiteral("Fluke 6061A"), LinkUse::None,
            Builder<Fluke6060>(QStringLiteral("6061A")) },
        { QStringLiteral("FLUKE6062A"), QStringLiteral("Fluke 6062A"), LinkUse::None,
            Builder<Fluke6060>(QStringLiteral("6062A")) },
        { QStringLiteral("FLUKE5100A"), QStringLiteral("Fluke 5100A/B"), LinkUse::None,
            Builder<Fluke5100>() },
        { QStringLiteral("FLUKE5100B"), QStringLiteral("Fluke 5100A/B"), LinkUse::None,
            Builder<Fluke5100>() },
        { QStringLiteral("CG5001"), QStringLiteral("CG 5001"), LinkUse::None,
            Builder<CalibrationGenerator>(5001) },
        { QStringLiteral("CG5011"), QStringLiteral("CG 5011"), LinkUse::None,
            Builder<CalibrationGenerator>(5011) },
        { QStringLiteral("SI5020"), QString(), LinkUse::Relays, Builder<SwitchMatrix>(5020) },
        { QStringLiteral("SI5010"), QString(), LinkUse::Relays, Builder<SwitchMatrix>(5010) },
        { QStringLiteral("AT5010"), QString(), LinkUse::Attenuator, Builder<Attenuator>() },
        { QStringLiteral("PG509"), QString(), LinkUse::Attenuator, Builder<Pg509>() },
    };
    return types;
}

// The comparison is exact, case included. Instrument converts the type from the file to upper case
// first; DisplayName passes its argument as it is.
const InstrumentType* FindInstrumentType(const QString& key)
{
    for (const InstrumentType& type : InstrumentTypes())
        if (type.Key == key)
            return &type;
    return nullptr;
}

// Links name every instrument they touch, so one cannot simply be left out
// of "devices": the way to take it away is its fault "missing".
QString TakeAway()
{
    return QStringLiteral(
        " (to take an instrument away, keep it in \"devices\" and give it the fault \"missing\")");
}

int LineOf(const QByteArray& data, int offset)
{
    return 1 + static_cast<int>(data.left(offset).count('\n'));
}

} // namespace

// Time is declared before Bus, and Net before BenchPtr, so both exist when the bus and the bench
// are built on them and are destroyed after them. The member order in the class must keep this.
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

// 0 stands for an unknown name. It can't be mistaken for a device's address, as CheckAddress lets
// through 1 to 30.
int SimStation::AddressOf(const QString& name) const
{
    const auto it = Addresses.find(name);
    return it == Addresses.end() ? 0 : it->second;
}

// The names come in the map's sorted order. They include the scope and instruments with the fault
// "missing", because Addresses holds those too.
QStringList SimStation::DeviceNames() const
{
    QStringList names;
    for (const auto& [name, address] : Addresses)
        names << name;
    return names;
}

std::unique_ptr<SimStation> SimStation::Load(const QString& path, QString* error, const ScopeFactory& scope)
{
    // Puts the path in front of a text that already names the line or key. `error` may be null;
    // the caller then learns of the failure from the null result alone.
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
    // The constructor is private and out of reach for std::make_unique, hence the plain new. If
    // Build fails, the half-built station is destroyed with this pointer.
    std::unique_ptr<SimStation> station(new SimStation);
    station->Folder = QFileInfo(path).absolutePath();
    QString problem;
    if (!station->Build(document.object(), scope, &problem))
        return fail(problem);
    return station;
}

// Reads a station file's sections into the station, each after the ones
// it refers to; the first problem found ends the reading with its place.
class SimStation::Reader {
public:
    Reader(SimStation& station, QString* error)
        : Station(station)
        , Error(error)
    {
    }

    bool Instruments(const QJsonValue& devices);
    bool Network(const QJsonObject& root);
    bool Scope(const QJsonValue& scopeValue, const ScopeFactory& scopeFactory);

private:
    bool Fail(const QString& key, const QString& problem)
    {
        *Error = key + QStringLiteral(": ") + problem;
        return false;
    }
    bool CheckAddress(const QJsonValue& value, const QString& key);
    bool Instrument(const QJsonObject& entry, const QString& key);
    bool Link(const QJsonObject& entry, const QString& key, QStringList* cables);
    QString NodeProblem(const QString& node) const;
    // Whether the instrument `name` is of a type links may use as `use`.
    bool Serves(const QString& name, LinkUse use) const;

    SimStation& Station;
    QString* Error;
    std::map<QString, const InstrumentType*> Types; // device name -> type
    // Shared by the instruments and the scope, so that a clash between them is found too.
    std::set<int> UsedAddresses;
};

bool SimStation::Build(const QJsonObject& root, const ScopeFactory& scopeFactory, QString* error)
{
    static const QStringList topKeys = { QStringLiteral("name"), QStringLiteral("scope"),
        QStringLiteral("devices"), QStringLiteral("rfSwitch"), QStringLiteral("links"),
        QStringLiteral("cablesPlugged"), QStringLiteral("comment") };
    // Sections such as "devices" and "links" may be left out, so a misspelt key would otherwise
    // pass as an absent section and give a station without its instruments or wiring.
    for (const QString& key : root.keys()) {
        if (!topKeys.contains(key)) {
            *error = key + QStringLiteral(": unknown key");
            return false;
        }
    }
    StationName = root.value(QStringLiteral("name")).toString();
    // Instruments first: the links join them; the scope last: it may look
    // at the network as soon as it exists.
    Reader reader(*this, error);
    return reader.Instruments(root.value(QStringLiteral("devices"))) && reader.Network(root)
        && reader.Scope(root.value(QStringLiteral("scope")), scopeFactory);
}

// Checks an address and also reserves it, so it must run once per device: a second call with the
// same number reports it as used twice. A missing address arrives as an undefined value and fails
// the first test, as does 4.5; 31 gets the range message.
bool SimStation::Reader::CheckAddress(const QJsonValue& value, const QString& key)
{
    if (!value.isDouble() || value.toDouble() != std::floor(value.toDouble()))
        return Fail(key, QStringLiteral("must be a whole number from 1 to 30"));
    // Checked as the number written: one beyond int's range must not
    // read as some other address.
    const double written = value.toDouble();
    if (written < 1 || written > 30)
        return Fail(key, QStringLiteral("address %1 is outside 1-30").arg(written, 0, 'f', 0));
    const int address = static_cast<int>(written);
    if (!UsedAddresses.insert(address).second)
        return Fail(key, QStringLiteral("address %1 is used twice").arg(address));
    return true;
}

// Without "devices" the list is empty and the loop does nothing; null or a value of another type
// is refused.
bool SimStation::Reader::Instruments(const QJsonValue& devices)
{
    if (!devices.isUndefined() && !devices.isArray())
        return Fail(QStringLiteral("devices"), QStringLiteral("must be a list"));
    const QJsonArray list = devices.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString key = QStringLiteral("devices[%1]").arg(i);
        if (!list[i].isObject())
            return Fail(key, QStringLiteral("must be an object"));
        if (!Instrument(list[i].toObject(), key))
            return false;
    }
    return true;
}

// Checks the whole entry before it creates a device. The device then goes into Types for the later
// checks on links, into the network, into the address table and, unless it is missing, onto the
// bus.
bool SimStation::Reader::Instrument(const QJsonObject& entry, const QString& key)
{
    for (const QString& field : entry.keys())
        if (field != QLatin1String("name") && field != QLatin1String("type")
            && field != QLatin1String("address") && field != QLatin1String("faults"))
            return Fail(key + QLatin1Char('.') + field, QStringLiteral("unknown key"));
    const QString name = entry.value(QStringLiteral("name")).toString();
    // The colon separates device and port in a node such as "GEN:OUT", so a name containing one
    // could not be split off correctly.
    if (name.isEmpty() || name.contains(QLatin1Char(':')))
        return Fail(key + QStringLiteral(".name"), QStringLiteral("a name without \":\" is required"));
    if (name == QLatin1String("SCOPE") || name == QLatin1String("BENCH") || Types.count(name))
        return Fail(key + QStringLiteral(".name"), QStringLiteral("\"%1\" is already taken").arg(name));
    const QString type = entry.value(QStringLiteral("type")).toString().toUpper();
    const InstrumentType* typeRow = FindInstrumentType(type);
    if (!typeRow)
        return Fail(key + QStringLiteral(".type"),
            QStringLiteral("unknown instrument type \"%1\"")
                .arg(entry.value(QStringLiteral("type")).toString()));
    if (!CheckAddress(entry.value(QStringLiteral("address")), key + QStringLiteral(".address")))
        return false;
    InstrumentFaults faults;
    const QJsonValue faultValue = entry.value(QStringLiteral("faults"));
    if (!faultValue.isUndefined() && !faultValue.isObject())
        return Fail(key + QStringLiteral(".faults"), QStringLiteral("must be an object"));
    QString faultError;
    // FromJson receives the key path itself, so its text is passed on without the prefix that Fail
    // would add. Absent faults become an empty object here.
    if (!InstrumentFaults::FromJson(
            faultValue.toObject(), key + QStringLiteral(".faults"), &faults, &faultError)) {
        *Error = faultError;
        return false;
    }
    auto device = typeRow->Make(name, faults);
    Types[name] = typeRow;
    Station.Net.AddDevice(name, device);
    const int address = entry.value(QStringLiteral("address")).toInt();
    Station.Addresses[name] = address;
    // An instrument with the fault "missing" stays off the bus but remains in Types, the network
    // and the address table. Links that name it therefore still pass the checks, and no other
    // device can take its address.
    if (!faults.Missing)
        Station.Bus->Attach(address, device);
    // Ties the prompt name to the node of the instrument's output: an SME03 named GEN gives "R&S
    // SME03" and "GEN:OUT".
    if (!typeRow->Display.isEmpty())
        Station.BenchPtr->SetInstrumentNode(typeRow->Display, name + QStringLiteral(":OUT"));
    return true;
}

// The links are read first because they yield the cable names, which are plugged and handed to the
// bench further down.
bool SimStation::Reader::Network(const QJsonObject& root)
{
    const QJsonValue links = root.value(QStringLiteral("links"));
    if (!links.isUndefined() && !links.isArray())
        return Fail(QStringLiteral("links"), QStringLiteral("must be a list"));
    const QJsonArray linkList = links.toArray();
    QStringList cables;
    for (qsizetype i = 0; i < linkList.size(); ++i) {
        const QString key = QStringLiteral("links[%1]").arg(i);
        if (!linkList[i].isObject())
            return Fail(key, QStringLiteral("must be an object"));
        if (!Link(linkList[i].toObject(), key, &cables))
            return false;
    }
    const QJsonValue rf = root.value(QStringLiteral("rfSwitch"));
    if (!rf.isUndefined() && !rf.isString())
        return Fail(QStringLiteral("rfSwitch"), QStringLiteral("must be a text"));
    // Without "rfSwitch" the position is empty, and links that require a position do not conduct
    // until it is set.
    Station.Net.SetRfPosition(rf.toString());
    const QJsonValue plugged = root.value(QStringLiteral("cablesPlugged"));
    if (!plugged.isUndefined() && !plugged.isBool())
        return Fail(QStringLiteral("cablesPlugged"), QStringLiteral("must be true or false"));
    // Cables are plugged when the key is absent. One that several links share is in the list more
    // than once.
    if (plugged.toBool(true))
        for (const QString& cable : cables)
            Station.Net.SetPlugged(cable, true);
    Station.BenchPtr->SetHomeCables(cables);
    Station.BenchPtr->Attach();
    return true;
}

// Returns an empty text for a valid node. A name without a colon is a free junction and needs no
// declaration; "GEN:" fails for want of a port; "BENCH:TEE" is looked up in BenchPorts. For
// instruments and the scope the device must be known, while the port name is taken as written.
QString SimStation::Reader::NodeProblem(const QString& node) const
{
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
    if (device == QLatin1String("SCOPE") || Types.count(device) != 0)
        return {};
    return problem + TakeAway();
}

bool SimStation::Reader::Serves(const QString& name, LinkUse use) const
{
    const auto found = Types.find(name);
    return found != Types.end() && found->second->Use == use;
}

// Fills one link field by field and hands it to the network after the last check, so a refused
// entry adds no link. QJsonObject walks its keys in sorted order: of several bad fields, the one
// reported is the first by key, not by place in the file.
bool SimStation::Reader::Link(const QJsonObject& entry, const QString& key, QStringList* cables)
{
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
        // The kind of value is settled here for all fields, so the branches below can use `text`
        // or `number` directly. Texts must not be empty, because the network takes an empty field
        // as a condition that is not set.
        if (texts.contains(field)) {
            if (!value.isString() || value.toString().isEmpty())
                return Fail(where, QStringLiteral("must be a text"));
        } else if (numbers.contains(field)) {
            // For "delay" this also keeps the search in StationNetwork::Explore valid, which
            // relies on delays not shrinking along a path.
            if (!value.isDouble() || value.toDouble() < 0)
                return Fail(where, QStringLiteral("must be a number, 0 or more"));
        } else {
            return Fail(where, QStringLiteral("unknown key"));
        }
        const QString text = value.toString();
        const double number = value.toDouble();
        if (field == QLatin1String("from") || field == QLatin1String("to")) {
            if (const QString problem = NodeProblem(text); !problem.isEmpty())
                return Fail(where, problem);
            (field == QLatin1String("from") ? link.From : link.To) = text;
        } else if (field == QLatin1String("relay")) {
            // Splits at the first colon: "SW:a3" gives the device SW and the relay A3, stored as
            // "SW:A3". Without a colon the next test fails before `device` is looked up.
            const qsizetype colon = text.indexOf(QLatin1Char(':'));
            const QString device = text.left(colon);
            if (colon < 0 || !Serves(device, LinkUse::Relays))
                return Fail(where,
                    QStringLiteral("\"%1\" names no switch of this station").arg(text)
                        + (colon >= 0 && Types.count(device) == 0 ? TakeAway() : QString()));
            if (!SwitchMatrix::ValidRelay(text.mid(colon + 1).toUpper()))
                return Fail(
                    where, QStringLiteral("\"%1\" is no relay (A0-A9, B0-B9)").arg(text.mid(colon + 1)));
            link.Relay = device + QLatin1Char(':') + text.mid(colon + 1).toUpper();
        } else if (field == QLatin1String("attenuator")) {
            if (!Serves(text, LinkUse::Attenuator))
                return Fail(where,
                    QStringLiteral("\"%1\" names no attenuator of this station").arg(text)
                        + (Types.count(text) == 0 ? TakeAway() : QString()));
            link.Attenuator = text;
        } else if (field == QLatin1String("rfSwitch")) {
            link.RfPosition = text;
        } else if (field == QLatin1String("cable")) {
            link.Cable = text;
            *cables << text;
        } else if (field == QLatin1String("delay")) {
            link.Delay = number;
        } else if (field == QLatin1String("gain")) {
            // A gain multiplies the signal, so 0.5 halves it; a link above 1 would amplify, and
            // one of 0 would pass nothing.
            if (number <= 0 || number > 1)
                return Fail(where, QStringLiteral("must lie above 0 and at most 1"));
            link.Gain = number;
        } else if (field == QLatin1String("lossDbAt1GHz")) {
            link.LossDbAt1GHz = number;
        } else if (field == QLatin1String("pad")) {
            if (number < 1)
                return Fail(where, QStringLiteral("a pad divides by 1 or more"));
            link.Pad = number;
        } else if (field == QLatin1String("termination")) {
            // 0 is accepted and has the effect of no termination, as the network looks for values
            // above 0.
            link.Termination = number;
        }
    }
    if (link.From.isEmpty() || link.To.isEmpty())
        return Fail(key, QStringLiteral("\"from\" and \"to\" are required"));
    if (link.From == link.To)
        return Fail(key, QStringLiteral("joins \"%1\" to itself").arg(link.From));
    Station.Net.AddLink(link);
    return true;
}

// The one section that must be present. Its address goes through the same check as those of the
// instruments; the other fields are left to the factory.
bool SimStation::Reader::Scope(const QJsonValue& scopeValue, const ScopeFactory& scopeFactory)
{
    if (!scopeValue.isObject())
        return Fail(QStringLiteral("scope"), QStringLiteral("an object describing the scope is required"));
    const QJsonObject scopeSection = scopeValue.toObject();
    if (!CheckAddress(scopeSection.value(QStringLiteral("address")), QStringLiteral("scope.address")))
        return false;
    QString scopeError;
    // The factory gets the network with instruments and links in place, but the scope itself joins
    // it only afterwards. A null result means failure; the factory's text is optional, and a
    // general one stands in for it.
    std::shared_ptr<SimDevice> scope = scopeFactory(scopeSection, Station.Net, &scopeError);
    if (!scope)
        return Fail(QStringLiteral("scope"),
            scopeError.isEmpty() ? QStringLiteral("the scope cannot be built") : scopeError);
    const int address = scopeSection.value(QStringLiteral("address")).toInt();
    Station.Net.AddDevice(QStringLiteral("SCOPE"), scope);
    Station.Addresses[QStringLiteral("SCOPE")] = address;
    Station.Bus->Attach(address, scope);
    return true;
}

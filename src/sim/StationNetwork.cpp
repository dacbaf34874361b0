/*
 * Works out which signal arrives at a point of the wiring as the cables, relays, attenuators and
 * RF switch stand at that moment. SignalAt runs Explore over the conducting links, takes the
 * source with the shortest delay, applies the losses of the path and then the other loads.
 * Conducts, IsSourceNode, SourceSignal, Explore and Compute do not lock; their caller must hold
 * Mutex. As Compute calls LoadOf, which locks again, Mutex must let the same thread take it twice.
 */
#include "sim/StationNetwork.h"

#include "sim/SimDevice.h"
#include "sim/instruments/Attenuator.h"
#include "sim/instruments/SwitchMatrix.h"

#include <cmath>
#include <limits>
#include <queue>

namespace {

constexpr double OpenOhms = 1.0e6;
// A scope output may carry what is on a scope input (SIGNAL OUT follows CH3);
// a loop of cables must not recurse for ever.
thread_local int Depth = 0;

QString DeviceOf(const QString& node)
{
    const qsizetype colon = node.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : node.left(colon);
}

QString PortOf(const QString& node)
{
    const qsizetype colon = node.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : node.mid(colon + 1);
}

double Parallel(double a, double b)
{
    return a * b / (a + b);
}

} // namespace

void StationNetwork::AddDevice(const QString& name, std::shared_ptr<SimDevice> device)
{
    std::lock_guard lock(Mutex);
    Devices[name] = std::move(device);
}

std::shared_ptr<SimDevice> StationNetwork::Device(const QString& name) const
{
    std::lock_guard lock(Mutex);
    const auto it = Devices.find(name);
    return it == Devices.end() ? nullptr : it->second;
}

void StationNetwork::AddSource(const QString& node, SourceFunction source)
{
    std::lock_guard lock(Mutex);
    Sources[node] = std::move(source);
}

void StationNetwork::AddLink(const StationLink& link)
{
    std::lock_guard lock(Mutex);
    AllLinks.push_back(link);
}

// An empty `node` removes all hand cables, any other those with an end at that node. Links without
// a HandCable stay. Returns the number removed.
int StationNetwork::RemoveHandCables(const QString& node)
{
    std::lock_guard lock(Mutex);
    const auto before = AllLinks.size();
    std::erase_if(AllLinks, [&](const StationLink& link) {
        return !link.HandCable.isEmpty() && (node.isEmpty() || link.From == node || link.To == node);
    });
    return static_cast<int>(before - AllLinks.size());
}

std::vector<StationLink> StationNetwork::Links() const
{
    std::lock_guard lock(Mutex);
    return AllLinks;
}

void StationNetwork::SetPlugged(const QString& cable, bool plugged)
{
    std::lock_guard lock(Mutex);
    if (plugged)
        PluggedCables.insert(cable);
    else
        PluggedCables.erase(cable);
}

bool StationNetwork::Plugged(const QString& cable) const
{
    std::lock_guard lock(Mutex);
    return PluggedCables.count(cable) != 0;
}

QStringList StationNetwork::Cables() const
{
    std::lock_guard lock(Mutex);
    QStringList names;
    for (const StationLink& link : AllLinks)
        if (!link.Cable.isEmpty() && !names.contains(link.Cable))
            names << link.Cable;
    return names;
}

void StationNetwork::SetRfPosition(const QString& position)
{
    std::lock_guard lock(Mutex);
    RfSwitch = position;
}

QString StationNetwork::RfPosition() const
{
    std::lock_guard lock(Mutex);
    return RfSwitch;
}

// Counts computations that met more than one source, not distinct conflicts: asking again for the
// same point raises it again.
int StationNetwork::Conflicts() const
{
    std::lock_guard lock(Mutex);
    return ConflictCount;
}

// The conditions add up: a link with a cable and a relay needs the cable plugged and the relay
// conducting. A relay or attenuator whose device is unknown or of another class blocks the link,
// and so does an attenuator with a gain of 0.
bool StationNetwork::Conducts(const StationLink& link) const
{
    if (!link.Cable.isEmpty() && PluggedCables.count(link.Cable) == 0)
        return false;
    if (!link.RfPosition.isEmpty() && link.RfPosition != RfSwitch)
        return false;
    if (!link.Relay.isEmpty()) {
        const auto device = Devices.find(DeviceOf(link.Relay));
        const auto* matrix
            = device == Devices.end() ? nullptr : dynamic_cast<SwitchMatrix*>(device->second.get());
        if (!matrix || !matrix->Conducting(PortOf(link.Relay)))
            return false;
    }
    if (!link.Attenuator.isEmpty()) {
        const auto device = Devices.find(link.Attenuator);
        const auto* attenuator
            = device == Devices.end() ? nullptr : dynamic_cast<Attenuator*>(device->second.get());
        if (!attenuator || attenuator->Gain() <= 0)
            return false;
    }
    return true;
}

// The scope can have outputs and inputs at once, so its CH and AUXTR ports are ruled out by name:
// "SCOPE:CH1" is a source only if registered with AddSource.
bool StationNetwork::IsSourceNode(const QString& node) const
{
    if (Sources.count(node))
        return true;
    const auto device = Devices.find(DeviceOf(node));
    return device != Devices.end() && dynamic_cast<SignalSource*>(device->second.get()) != nullptr
        && !(DeviceOf(node) == QLatin1String("SCOPE")
            && (PortOf(node).startsWith(QLatin1String("CH")) || PortOf(node) == QLatin1String("AUXTR")));
}

Signal StationNetwork::SourceSignal(const QString& node) const
{
    const auto source = Sources.find(node);
    if (source != Sources.end())
        return source->second();
    const auto device = Devices.find(DeviceOf(node));
    if (device == Devices.end())
        return {};
    const auto* output = dynamic_cast<SignalSource*>(device->second.get());
    return output ? output->OutputSignal(PortOf(node)) : Signal {};
}

// Shortest-delay paths from `start` over conducting links. Device ports are
// ends of the wiring: the search passes through one only along an attenuator.
std::map<QString, StationNetwork::Reach> StationNetwork::Explore(
    const QString& start, bool stopAtIsolation) const
{
    std::map<QString, Reach> best;
    using Item = std::pair<double, QString>;
    // std::greater puts the smallest delay on top. A node is queued again when a shorter way to it
    // turns up; `done` then drops the older entry.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    best[start] = Reach {};
    queue.push({ 0.0, start });
    std::set<QString> done;
    while (!queue.empty()) {
        const auto [delay, node] = queue.top();
        queue.pop();
        if (!done.insert(node).second)
            continue;
        const Reach here = best[node];
        // Device ports end the wiring, except the two sides of an attenuator;
        // so do the bench's sources, while its BNC-T and coupler pass it on.
        bool port = node != start && node.contains(QLatin1Char(':'));
        // The start is exempt, so that a search can leave the scope input it begins at.
        if (port) {
            const auto device = Devices.find(DeviceOf(node));
            port = device == Devices.end() ? Sources.count(node) != 0
                                           : dynamic_cast<Attenuator*>(device->second.get()) == nullptr;
        }
        for (const StationLink& link : AllLinks) {
            QString next;
            if (link.From == node)
                next = link.To;
            else if (link.To == node)
                next = link.From;
            else
                continue;
            if (port && link.Attenuator.isEmpty())
                continue;
            if (stopAtIsolation && link.Isolating())
                continue;
            if (!Conducts(link))
                continue;
            // Delays and dB losses add up, gains multiply: a link with gain 0.5 and pad 2 leaves
            // 0.5 / 2 = 0.25 of the signal.
            Reach reach = here;
            reach.Delay += link.Delay;
            reach.Gain *= link.Gain;
            reach.LossDb += link.LossDbAt1GHz;
            if (link.Pad > 0)
                reach.Gain /= link.Pad;
            // The cast can't give null here, because Conducts has already refused a link whose
            // device is no Attenuator.
            if (!link.Attenuator.isEmpty())
                reach.Gain *= dynamic_cast<Attenuator*>(Devices.at(link.Attenuator).get())->Gain();
            const auto known = best.find(next);
            if (known == best.end() || reach.Delay < known->second.Delay) {
                best[next] = reach;
                queue.push({ reach.Delay, next });
            }
        }
    }
    return best;
}

double StationNetwork::LoadOf(const QString& node) const
{
    std::lock_guard lock(Mutex);
    if (DeviceOf(node) == QLatin1String("SCOPE")) {
        const auto scope = Devices.find(QStringLiteral("SCOPE"));
        if (scope != Devices.end())
            if (const auto* load = dynamic_cast<SignalLoad*>(scope->second.get())) {
                const double ohms = load->InputImpedance(PortOf(node));
                return ohms > 0 ? ohms : OpenOhms;
            }
    }
    return OpenOhms;
}

// Gives the signal with the other loads on the net applied, but not that of `ownLoadNode`, which
// is left to the caller. A source may itself ask for the signal at another node, so calls can
// nest: five levels run, the sixth gets an empty signal.
Signal StationNetwork::Compute(const QString& node, const QString& ownLoadNode) const
{
    if (Depth > 4)
        return {};
    ++Depth;
    struct Guard {
        ~Guard() { --Depth; }
    } guard;

    const auto reached = Explore(node, false);
    Signal chosen;
    Reach path;
    int sources = 0;
    for (const auto& [where, reach] : reached) {
        if (where == node || !IsSourceNode(where))
            continue;
        const Signal s = SourceSignal(where);
        if (!s.Present())
            continue;
        ++sources;
        // On equal delays the first source by node name stays, as the map is sorted.
        if (!chosen.Present() || reach.Delay < path.Delay) {
            chosen = s;
            path = reach;
        }
    }
    if (sources > 1)
        ++ConflictCount;
    if (!chosen.Present())
        return {};

    // The loss grows with the square root of the frequency and applies to sines alone. With 1 dB
    // at 1 GHz, a 4 GHz sine loses 2 dB and keeps about 0.79 of its amplitude; Level takes the
    // gain without this loss.
    double share = path.Gain;
    if (chosen.SignalKind == Signal::Kind::Sine && chosen.Frequency > 0)
        share *= std::pow(10.0, -path.LossDb * std::sqrt(chosen.Frequency / 1e9) / 20.0);
    chosen.Level *= path.Gain;
    chosen.Amplitude *= share;
    chosen.Delay += path.Delay;

    // The other loads on this node's net: terminations and other inputs.
    double load = 0.0;
    // 0 means no load so far, so the first value is taken as it is; 50 ohms followed by 50 make
    // 25.
    auto addLoad = [&load](double ohms) { load = load > 0 ? Parallel(load, ohms) : ohms; };
    // This second search stops at isolating links, so loads beyond them are not counted.
    for (const auto& [where, reach] : Explore(node, true)) {
        for (const StationLink& link : AllLinks)
            if (link.Termination > 0 && link.To == where && Conducts(link))
                addLoad(link.Termination);
        // The own load is left out because DeliveredTo applies it afterwards; counted here too, it
        // would load the signal twice.
        if (where != ownLoadNode && DeviceOf(where) == QLatin1String("SCOPE") && !IsSourceNode(where))
            addLoad(LoadOf(where));
    }
    return load > 0 ? chosen.Into(load) : chosen;
}

Signal StationNetwork::SignalAt(const QString& node, const QString& ownLoadNode) const
{
    std::lock_guard lock(Mutex);
    return Compute(node, ownLoadNode);
}

Signal StationNetwork::InputSignal(const QString& scopeInput) const
{
    const QString node = QStringLiteral("SCOPE:") + scopeInput;
    return SignalAt(node, node);
}

Signal StationNetwork::DeliveredTo(const QString& scopeInput) const
{
    return InputSignal(scopeInput).Into(LoadOf(QStringLiteral("SCOPE:") + scopeInput));
}

// Holds for the switch and cable positions of the moment. A point is connected to itself, since
// the search records its start.
bool StationNetwork::Connected(const QString& a, const QString& b) const
{
    std::lock_guard lock(Mutex);
    return Explore(a, false).count(b) != 0;
}

#include "sim/StationNetwork.h"

#include "sim/SimDevice.h"
#include "sim/instruments/Attenuator.h"
#include "sim/instruments/SwitchMatrix.h"

#include <algorithm>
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

int StationNetwork::NodeNumber(const QString& node)
{
    const auto [it, added] = NodeNumbers.try_emplace(node, static_cast<int>(NodeNames.size()));
    if (added) {
        NodeNames.push_back(node);
        LinksAt.emplace_back();
    }
    return it->second;
}

void StationNetwork::IndexLink(size_t index)
{
    const StationLink& link = AllLinks[index];
    const int from = NodeNumber(link.From);
    const int to = NodeNumber(link.To);
    LinkEnds.emplace_back(from, to);
    LinksAt[static_cast<size_t>(from)].push_back(index);
    if (to != from)
        LinksAt[static_cast<size_t>(to)].push_back(index);
}

void StationNetwork::RankNodes() const
{
    ByRank.resize(NodeNames.size());
    for (size_t i = 0; i < ByRank.size(); ++i)
        ByRank[i] = static_cast<int>(i);
    std::sort(ByRank.begin(), ByRank.end(), [this](int a, int b) {
        return NodeNames[static_cast<size_t>(a)] < NodeNames[static_cast<size_t>(b)];
    });
    Ranks.resize(ByRank.size());
    for (size_t rank = 0; rank < ByRank.size(); ++rank)
        Ranks[static_cast<size_t>(ByRank[rank])] = static_cast<int>(rank);
}

void StationNetwork::AddLink(const StationLink& link)
{
    std::lock_guard lock(Mutex);
    AllLinks.push_back(link);
    IndexLink(AllLinks.size() - 1);
}

int StationNetwork::RemoveHandCables(const QString& node)
{
    std::lock_guard lock(Mutex);
    const auto before = AllLinks.size();
    std::erase_if(AllLinks, [&](const StationLink& link) {
        return !link.HandCable.isEmpty() && (node.isEmpty() || link.From == node || link.To == node);
    });
    const auto removed = before - AllLinks.size();
    if (removed > 0) {
        // The links after a removed one have moved: index them afresh.
        LinkEnds.clear();
        for (auto& links : LinksAt)
            links.clear();
        for (size_t i = 0; i < AllLinks.size(); ++i)
            IndexLink(i);
    }
    return static_cast<int>(removed);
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

int StationNetwork::Conflicts() const
{
    std::lock_guard lock(Mutex);
    return ConflictCount;
}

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
std::vector<std::pair<QString, StationNetwork::Reach>> StationNetwork::Explore(
    const QString& start, bool stopAtIsolation) const
{
    const auto known = NodeNumbers.find(start);
    if (known == NodeNumbers.end())
        return { { start, Reach {} } };
    if (Ranks.size() != NodeNames.size())
        RankNodes();
    const int first = known->second;
    const size_t count = NodeNames.size();
    std::vector<Reach> best(count);
    std::vector<char> reached(count, 0);
    std::vector<char> done(count, 0);
    // Equal delays leave the queue in the order of the nodes' names.
    using Item = std::pair<double, int>; // delay, rank
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    reached[static_cast<size_t>(first)] = 1;
    queue.push({ 0.0, Ranks[static_cast<size_t>(first)] });
    while (!queue.empty()) {
        const int node = ByRank[static_cast<size_t>(queue.top().second)];
        queue.pop();
        const auto at = static_cast<size_t>(node);
        if (done[at])
            continue;
        done[at] = 1;
        const Reach here = best[at];
        const QString& name = NodeNames[at];
        // Device ports end the wiring, except the two sides of an attenuator.
        bool port = node != first && name.contains(QLatin1Char(':'));
        if (port) {
            // The bench's coupler and BNC-T are junctions, not ports: only its
            // sources end the wiring.
            const auto device = Devices.find(DeviceOf(name));
            port = device == Devices.end() ? Sources.count(name) != 0
                                           : dynamic_cast<Attenuator*>(device->second.get()) == nullptr;
        }
        for (const size_t index : LinksAt[at]) {
            const StationLink& link = AllLinks[index];
            const auto [from, to] = LinkEnds[index];
            const auto next = static_cast<size_t>(from == node ? to : from);
            if (port && link.Attenuator.isEmpty())
                continue;
            if (stopAtIsolation && link.Isolating())
                continue;
            if (!Conducts(link))
                continue;
            Reach reach = here;
            reach.Delay += link.Delay;
            reach.Gain *= link.Gain;
            reach.LossDb += link.LossDbAt1GHz;
            if (link.Pad > 0)
                reach.Gain /= link.Pad;
            if (!link.Attenuator.isEmpty())
                reach.Gain *= dynamic_cast<Attenuator*>(Devices.at(link.Attenuator).get())->Gain();
            if (!reached[next] || reach.Delay < best[next].Delay) {
                reached[next] = 1;
                best[next] = reach;
                queue.push({ reach.Delay, Ranks[next] });
            }
        }
    }
    std::vector<std::pair<QString, Reach>> result;
    for (const int node : ByRank)
        if (reached[static_cast<size_t>(node)])
            result.emplace_back(NodeNames[static_cast<size_t>(node)], best[static_cast<size_t>(node)]);
    return result;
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
        if (!chosen.Present() || reach.Delay < path.Delay) {
            chosen = s;
            path = reach;
        }
    }
    if (sources > 1)
        ++ConflictCount;
    if (!chosen.Present())
        return {};

    double share = path.Gain;
    if (chosen.SignalKind == Signal::Kind::Sine && chosen.Frequency > 0)
        share *= std::pow(10.0, -path.LossDb * std::sqrt(chosen.Frequency / 1e9) / 20.0);
    chosen.Level *= path.Gain;
    chosen.Amplitude *= share;
    chosen.Delay += path.Delay;

    // The other loads on this node's net: terminations and other inputs.
    double load = 0.0;
    auto addLoad = [&load](double ohms) { load = load > 0 ? Parallel(load, ohms) : ohms; };
    for (const auto& [where, reach] : Explore(node, true)) {
        if (const auto number = NodeNumbers.find(where); number != NodeNumbers.end())
            for (const size_t index : LinksAt[static_cast<size_t>(number->second)]) {
                const StationLink& link = AllLinks[index];
                if (link.Termination > 0 && link.To == where && Conducts(link))
                    addLoad(link.Termination);
            }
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

bool StationNetwork::Connected(const QString& a, const QString& b) const
{
    std::lock_guard lock(Mutex);
    const auto reached = Explore(a, false);
    return std::any_of(reached.begin(), reached.end(), [&b](const auto& node) { return node.first == b; });
}

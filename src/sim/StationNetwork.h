#pragma once

#include "sim/Signal.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class SimDevice;

// One conductor of the station: a cable, a relay contact, the manual RF
// switch, an attenuator. Nodes are signal points of the station ("CH1",
// "CALIB", "BUSA") or device ports written "DEVICE:PORT" ("SG:OUT",
// "SCOPE:CH1", "BENCH:TG501"). A link conducts when every condition it
// carries holds.
struct StationLink {
    QString From;
    QString To;
    double Delay = 0.0; // s
    double Gain = 1.0; // DC share that arrives (resistive loss)
    double LossDbAt1GHz = 0.0; // skin-effect loss, grows with the square root of frequency
    QString Relay; // "SWITCHNAME:A1": conducts while that relay is closed
    QString RfPosition; // conducts while the manual RF switch is at this position
    QString Cable; // a pluggable cable: conducts while plugged in
    QString Attenuator; // device whose attenuation factor divides the signal
    double Pad = 0.0; // a fixed matched attenuator (division factor) in the link
    double Termination = 0.0; // a feed-through termination (ohm) at the To end
    QString HandCable; // put there by hand on the manual bench (its name)

    // Pads and attenuators are matched: loads on one side do not reach the other.
    bool Isolating() const { return !Attenuator.isEmpty() || Pad > 0; }
};

// The station's wiring: which source reaches which scope input, through which
// cables and relays, with which delay and loss, and which loads share the net.
class StationNetwork : public SignalNetwork {
public:
    using SourceFunction = std::function<Signal()>;

    // Devices by the name the links use. A device that is a SignalSource
    // drives its ports; a SwitchMatrix opens and closes relay links; an
    // Attenuator divides; the device named "SCOPE" is the scope under test.
    void AddDevice(const QString& name, std::shared_ptr<SimDevice> device);
    std::shared_ptr<SimDevice> Device(const QString& name) const;
    // Sources that are not on the bus (the manual bench).
    void AddSource(const QString& node, SourceFunction source);

    void AddLink(const StationLink& link);
    // Removes hand cables (all, or those ending at `node`); returns how many.
    int RemoveHandCables(const QString& node = QString());
    std::vector<StationLink> Links() const;

    void SetPlugged(const QString& cable, bool plugged);
    bool Plugged(const QString& cable) const;
    QStringList Cables() const;
    void SetRfPosition(const QString& position);
    QString RfPosition() const;

    // SignalNetwork: the open-circuit (Thevenin) signal at a scope input, with
    // every other load on its net applied; the scope applies its own.
    Signal InputSignal(const QString& scopeInput) const override;
    // The same for any node, leaving out the load of `ownLoadNode`.
    Signal SignalAt(const QString& node, const QString& ownLoadNode = QString()) const;
    // What a node's own load is: a scope input's impedance, 1 Mohm elsewhere.
    double LoadOf(const QString& node) const;
    // The level that reaches a scope input with the scope's own load applied.
    Signal DeliveredTo(const QString& scopeInput) const;
    // Whether a conducting path joins two nodes.
    bool Connected(const QString& a, const QString& b) const;
    // How many times two sources met on one net (a wiring mistake).
    int Conflicts() const;

private:
    struct Reach {
        double Delay = 0.0;
        double Gain = 1.0;
        double LossDb = 0.0;
    };
    bool Conducts(const StationLink& link) const;
    Signal SourceSignal(const QString& node) const;
    bool IsSourceNode(const QString& node) const;
    // Every node a conducting path reaches from `start` (itself included), in
    // the order of their names, with the shortest-delay path to it.
    std::vector<std::pair<QString, Reach>> Explore(const QString& start, bool stopAtIsolation) const;
    Signal Compute(const QString& node, const QString& ownLoadNode) const;

    mutable std::recursive_mutex Mutex;
    std::map<QString, std::shared_ptr<SimDevice>> Devices;
    std::map<QString, SourceFunction> Sources;
    std::vector<StationLink> AllLinks;
    // The index of the links: nodes by number, and for each node the links
    // that end there, so a search looks at a node's own links only. Ranks
    // order the numbers as the names sort, so that a tie between two equally
    // short paths goes the same way whatever order the nodes were met in.
    std::map<QString, int> NodeNumbers;
    std::vector<QString> NodeNames; // by number
    std::vector<std::vector<size_t>> LinksAt; // by number: indices into AllLinks
    std::vector<std::pair<int, int>> LinkEnds; // by link: the numbers of From and To
    mutable std::vector<int> Ranks; // by number; recomputed when nodes are added
    mutable std::vector<int> ByRank; // numbers in the order of their names
    int NodeNumber(const QString& node);
    void IndexLink(size_t index);
    void RankNodes() const;
    std::set<QString> PluggedCables;
    QString RfSwitch;
    mutable int ConflictCount = 0;
};

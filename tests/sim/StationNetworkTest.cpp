#include "sim/StationNetwork.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <queue>
#include <random>
#include <set>

namespace {

// The shortest-delay search done the plain way, scanning every link for
// every node: what the network answered before it kept an index of its links.
struct Reference {
    double Delay = 0.0;
    double Gain = 1.0;
};

std::map<QString, Reference> PlainSearch(
    const std::vector<StationLink>& links, const std::set<QString>& plugged, const QString& start)
{
    std::map<QString, Reference> best { { start, {} } };
    using Item = std::pair<double, QString>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    queue.push({ 0.0, start });
    std::set<QString> done;
    while (!queue.empty()) {
        const auto [delay, node] = queue.top();
        queue.pop();
        if (!done.insert(node).second)
            continue;
        for (const StationLink& link : links) {
            if (link.From != node && link.To != node)
                continue;
            if (!link.Cable.isEmpty() && plugged.count(link.Cable) == 0)
                continue;
            const QString next = link.From == node ? link.To : link.From;
            const Reference reach { best[node].Delay + link.Delay, best[node].Gain * link.Gain };
            const auto known = best.find(next);
            if (known == best.end() || reach.Delay < known->second.Delay) {
                best[next] = reach;
                queue.push({ reach.Delay, next });
            }
        }
    }
    return best;
}

StationLink Cable(const QString& from, const QString& to, double delay, double gain)
{
    StationLink link;
    link.From = from;
    link.To = to;
    link.Delay = delay;
    link.Gain = gain;
    return link;
}

// A large random net of plain signal points fed by one DC source: cables,
// some of them unplugged, and hand cables that come off later.
struct LargeNet {
    static constexpr int Nodes = 400;
    static constexpr int Links = 1600;

    LargeNet()
    {
        std::mt19937 random(20240611); // fixed: the same net every run
        std::uniform_int_distribution<int> node(0, Nodes - 1);
        std::uniform_real_distribution<double> delay(0.1e-9, 5e-9);
        std::uniform_real_distribution<double> gain(0.9, 1.0);
        Network.AddSource(QStringLiteral("SOURCE"), [] {
            Signal s;
            s.SignalKind = Signal::Kind::Dc;
            s.Level = 1.0;
            return s;
        });
        Add(Cable(QStringLiteral("SOURCE"), Name(0), 1e-9, 1.0));
        for (int i = 1; i < Links; ++i) {
            StationLink link = Cable(Name(node(random)), Name(node(random)), delay(random), gain(random));
            if (link.From == link.To)
                continue;
            if (i % 7 == 0)
                link.Cable = QStringLiteral("C%1").arg(i % 3); // C0 stays unplugged
            // The last nodes are an island behind unplugged cables.
            if (IsIsland(link.From) != IsIsland(link.To))
                link.Cable = QStringLiteral("C0");
            if (i % 11 == 0)
                link.HandCable = QStringLiteral("hand %1").arg(i);
            Add(link);
        }
        for (const QString& cable : { QStringLiteral("C1"), QStringLiteral("C2") }) {
            Network.SetPlugged(cable, true);
            Plugged.insert(cable);
        }
    }

    static QString Name(int n) { return QStringLiteral("N%1").arg(n); }
    static bool IsIsland(const QString& node) { return node.mid(1).toInt() >= Nodes - 40; }

    void Add(const StationLink& link)
    {
        Network.AddLink(link);
        All.push_back(link);
    }

    // Every node's answer against the plain search over `links`.
    void ExpectSameAnswers(const std::vector<StationLink>& links)
    {
        const auto reference = PlainSearch(links, Plugged, QStringLiteral("SOURCE"));
        int reached = 0;
        for (int n = 0; n < Nodes; ++n) {
            const QString node = Name(n);
            const Signal s = Network.SignalAt(node);
            const auto expected = reference.find(node);
            if (n % 10 == 0) {
                EXPECT_EQ(Network.Connected(node, QStringLiteral("SOURCE")), expected != reference.end())
                    << node.toStdString();
            }
            if (expected == reference.end()) {
                EXPECT_FALSE(s.Present()) << node.toStdString();
                continue;
            }
            ++reached;
            ASSERT_TRUE(s.Present()) << node.toStdString();
            EXPECT_NEAR(s.Delay, expected->second.Delay, 1e-18) << node.toStdString();
            EXPECT_NEAR(s.Level, expected->second.Gain, 1e-12) << node.toStdString();
        }
        // The net is neither empty nor wholly joined, so both answers are tried.
        EXPECT_GT(reached, Nodes / 2);
        EXPECT_LE(reached, Nodes - 40);
    }

    StationNetwork Network;
    std::vector<StationLink> All;
    std::set<QString> Plugged;
};

TEST(StationNetworkTest, LinkIndexAnswersLikeTheFullScanOnALargeNet)
{
    LargeNet net;
    net.ExpectSameAnswers(net.All);

    // Taking the hand cables off moves the remaining links; the index follows.
    std::vector<StationLink> fixed;
    for (const StationLink& link : net.All)
        if (link.HandCable.isEmpty())
            fixed.push_back(link);
    ASSERT_EQ(net.Network.RemoveHandCables(), static_cast<int>(net.All.size() - fixed.size()));
    net.ExpectSameAnswers(fixed);

    // A link added after the removal is found from both ends.
    const StationLink late = Cable(LargeNet::Name(0), QStringLiteral("LATE"), 2e-9, 0.5);
    net.Network.AddLink(late);
    fixed.push_back(late);
    EXPECT_TRUE(net.Network.Connected(QStringLiteral("LATE"), QStringLiteral("SOURCE")));
    EXPECT_NEAR(net.Network.SignalAt(QStringLiteral("LATE")).Delay, 3e-9, 1e-18);
    net.ExpectSameAnswers(fixed);
}

} // namespace

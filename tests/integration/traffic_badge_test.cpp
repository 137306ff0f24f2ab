// What a device's live traffic badge shows as the client list measures it: an empty slot before the list's first
// phase, the placeholder while it waits, the rates once measured, and dashes (never "0 bps") for a device that no
// source measured in time.
#include "clients_provider_fixture.h"
#include "elements/client_live_traffic_badge.h"

namespace {
using Peer = ClientsProviderTestPeer;
using TrafficBadgeTest = ClientsProviderTest;

TEST_F(TrafficBadgeTest, OnlyAMeasurementSettlesABadge)
{
    using Look = ClientLiveTrafficBadgeState::Look;
    seedOffice();
    connect();
    const auto badgeFor = [this](const QString &ip) {
        auto badge = std::make_unique<ClientLiveTrafficBadgeState>();
        badge->setClients(&provider);
        badge->setIpAddress(ip);
        return badge;
    };
    // Before the list's first phase a row keeps an empty slot.
    EXPECT_EQ(badgeFor(QStringLiteral("192.168.88.20"))->look(), Look::Empty);

    runTask(provider.initialize());
    ASSERT_TRUE(until([&] { return provider.secondaryDataLoaded(); }));
    // The router's own rates stay out: the test hands in what the sources measured.
    Peer::setUserOperationInProgress(provider, true);
    for (const char *ip : {"192.168.88.20", "192.168.88.21", "192.168.88.7"}) {
        provider.pinTrafficMonitoring(QString::fromLatin1(ip));
    }
    EXPECT_EQ(badgeFor(QStringLiteral("192.168.88.7"))->look(), Look::Placeholder);
    // (An idle first reading counts once it comes twice.)
    for (int sample = 0; sample < 2; ++sample) {
        Peer::applyTrafficRates(provider, {{QStringLiteral("192.168.88.20"), ClientTrafficRate{1'000'000, 200'000}},
                                           {QStringLiteral("192.168.88.21"), ClientTrafficRate{0, 0}}});
    }
    clock.advance(ClientsProvider::trafficPlaceholderDelay);

    struct Case {
        const char *what;
        const char *ip;
        Look look;
        const char *rx;
        const char *tx;
    };
    const Case cases[] = {
        {"measured", "192.168.88.20", Look::Rates, "1.0 Mbps", "200 Kbps"},
        {"measured idle", "192.168.88.21", Look::Rates, "0 bps", "0 bps"},
        // No source measures it: it may be busy, so it never reads as idle.
        {"never measured, past the placeholder's time", "192.168.88.7", Look::Rates, "—", "—"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto badge = badgeFor(QString::fromLatin1(c.ip));
        EXPECT_EQ(badge->look(), c.look);
        EXPECT_EQ(badge->rxText(), QString::fromUtf8(c.rx));
        EXPECT_EQ(badge->txText(), QString::fromUtf8(c.tx));
    }
}
} // namespace

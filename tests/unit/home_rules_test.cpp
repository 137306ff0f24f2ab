// The small rules of the home tab's rows: static and waiting devices, the router's title, and when a row
// counts as on screen.

#include "elements/traffic_list_item_visibility.h"
#include "main/home_page.h"
#include "utils/device_row_rules.h"

#include <gtest/gtest.h>

namespace {

ClientInfo device(std::optional<bool> isStatic, const char *ip, const char *mac, const char *dynamicWord = nullptr)
{
    ClientInfo client;
    client.isStaticLease = isStatic;
    if (ip) {
        client.ipAddress = QString::fromLatin1(ip);
    }
    if (mac) {
        client.macAddress = QString::fromLatin1(mac);
    }
    if (dynamicWord) {
        client.rawData.insert(QStringLiteral("dynamic"), QString::fromLatin1(dynamicWord));
    }
    return client;
}

TEST(DeviceRowRulesTest, StaticAndWaitingDevices)
{
    const struct {
        const char *name;
        ClientInfo client;
        bool isCurrentDevice;
        bool countsAsStatic;
        bool waits;
    } cases[] = {
        {"static lease", device(true, "192.168.88.2", "AA:BB:CC:00:00:01"), false, true, false},
        {"dynamic lease", device(false, "192.168.88.3", "AA:BB:CC:00:00:02"), false, false, true},
        {"dynamic lease without a MAC", device(false, "192.168.88.3", nullptr), false, false, true},
        {"unknown lease with a MAC", device(std::nullopt, "192.168.88.4", "AA:BB:CC:00:00:03"), false, false, true},
        {"unknown lease without a MAC", device(std::nullopt, "192.168.88.4", nullptr), false, false, false},
        {"router row says dynamic no", device(std::nullopt, "192.168.88.5", "AA:BB:CC:00:00:04", "no"), false, true, true},
        {"router row says dynamic FALSE", device(std::nullopt, "192.168.88.5", nullptr, "FALSE"), false, true, false},
        {"router row says dynamic true", device(std::nullopt, "192.168.88.5", nullptr, "true"), false, false, false},
        {"no address", device(false, nullptr, "AA:BB:CC:00:00:05"), false, false, false},
        {"the PC itself", device(false, "192.168.88.6", "AA:BB:CC:00:00:06"), true, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DeviceRowRules::countsAsStatic(c.client), c.countsAsStatic) << c.name;
        EXPECT_EQ(DeviceRowRules::waitsForApproval(c.client, c.isCurrentDevice), c.waits) << c.name;
    }
}

TEST(HomePageRulesTest, RouterTitleFallsBackFromIdentityToBoardToHostAndPort)
{
    const auto info = [](QVariant identity, QVariant board) {
        OrderedMap map;
        map.insert(QStringLiteral("identity"), identity);
        map.insert(QStringLiteral("board-name"), board);
        return std::optional<OrderedMap>(map);
    };
    const QString host = QStringLiteral("192.168.88.1");
    EXPECT_EQ(HomePage::routerTitleFor(info(QStringLiteral("Office"), QStringLiteral("hAP")), host, 2752),
              QStringLiteral("Office"));
    EXPECT_EQ(HomePage::routerTitleFor(info(QStringLiteral("Unknown"), QStringLiteral("hAP")), host, 2752),
              QStringLiteral("hAP"));
    EXPECT_EQ(HomePage::routerTitleFor(info(QString(), QStringLiteral("hAP")), host, 2752), QStringLiteral("hAP"));
    EXPECT_EQ(HomePage::routerTitleFor(info(QStringLiteral("Unknown"), QStringLiteral("Unknown")), host, 2752),
              QStringLiteral("192.168.88.1:2752"));
    EXPECT_EQ(HomePage::routerTitleFor(std::nullopt, host, 2752), QStringLiteral("192.168.88.1:2752"));
}

TEST(TrafficListItemVisibilityTest, RowCountsWhenItOverlapsTheViewportWithoutTouchingOnly)
{
    // A viewport from 100 to 500 along the scroll axis; rows 88 high.
    const struct {
        double start;
        bool visible;
    } cases[] = {
        {12, false},  // its trailing edge meets the viewport's leading edge
        {13, true},   // one pixel inside
        {200, true},  // wholly inside
        {499, true},  // one pixel of it at the bottom
        {500, false}, // its leading edge meets the viewport's trailing edge
        {-400, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TrafficListItemVisibility::overlapsViewport(c.start, 88, 100, 400), c.visible) << c.start;
    }
}

} // namespace

// The client record and the stateless rules every list and screen applies to it.
#include "core/app_error.h"
#include "models/client_info.h"
#include "qt_printers.h"
#include "routeros/reply_row.h"
#include "utils/ban_comment_markers.h"
#include "utils/client_display_name.h"
#include "utils/client_display_policy.h"
#include "utils/current_device_policy.h"
#include "utils/device_list_pagination.h"
#include "utils/routeros_duration_parser.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
const std::optional<QString> none;

// Wraps a UTF-8 literal in an engaged optional so expected values compare directly with the
// record's optional fields; it never yields an empty optional, so absence is written with none
// instead.
std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

// A null pointer leaves the field unset rather than empty, which lets the tests tell an absent
// address or MAC apart from a blank one.
ClientInfo client(const char *ip, const char *mac = nullptr)
{
    ClientInfo c;
    if (ip) {
        c.ipAddress = QString::fromUtf8(ip);
    }
    if (mac) {
        c.macAddress = QString::fromUtf8(mac);
    }
    return c;
}
} // namespace

// fromMap accepts the router's hyphenated keys and ".id" as well as the underscore keys. type and
// source fall back to "unknown". Missing booleans stay nullopt rather than false, and the whole
// input map is kept as rawData.
TEST(ClientInfoTest, FromMapReadsBothKeyFormsAndDefaults)
{
    const QVariantMap routerRow{{QStringLiteral("address"), QStringLiteral("192.168.88.20")},
                                {QStringLiteral("mac-address"), QStringLiteral("AA:BB:CC:00:11:22")},
                                {QStringLiteral("host-name"), QStringLiteral("iPhone")},
                                {QStringLiteral(".id"), QStringLiteral("*1A")},
                                {QStringLiteral("expires-after"), QStringLiteral("5m")}};
    const ClientInfo fromRow = ClientInfo::fromMap(routerRow);
    EXPECT_EQ(fromRow.type, QStringLiteral("unknown"));
    EXPECT_EQ(fromRow.source, QStringLiteral("unknown"));
    EXPECT_EQ(fromRow.ipAddress, text("192.168.88.20"));
    EXPECT_EQ(fromRow.macAddress, text("AA:BB:CC:00:11:22"));
    EXPECT_EQ(fromRow.hostName, text("iPhone"));
    EXPECT_EQ(fromRow.id, text("*1A"));
    EXPECT_EQ(fromRow.expiresAfter, text("5m"));
    EXPECT_EQ(fromRow.isStaticLease, std::nullopt);
    EXPECT_EQ(fromRow.isOnline, std::nullopt);
    EXPECT_EQ(fromRow.rawData, routerRow);

    // The map form's key wins over the router's.
    QVariantMap both = routerRow;
    both.insert(QStringLiteral("ip_address"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(ClientInfo::fromMap(both).ipAddress, text("10.0.0.5"));
}

TEST(ClientInfoTest, AValueOfTheWrongKindIsATypeErrorNotACrash)
{
    // The keys cover both spellings, "mac_address" and "host-name", so each spelling is
    // type-checked; the error message must name the offending key.
    for (const char *key : {"mac_address", "type", "host-name", "signal_strength"}) {
        SCOPED_TRACE(key);
        const QVariantMap map{{QString::fromUtf8(key), 42}};
        try {
            ClientInfo::fromMap(map);
            // Reached only if fromMap returned normally instead of throwing.
            ADD_FAILURE() << "expected a type error";
        } catch (const AppError &error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(key))) << error.message().toStdString();
        }
    }
    // Unlike "dynamic", the "is_static_lease" key takes no words; a string there throws.
    EXPECT_THROW(ClientInfo::fromMap(QVariantMap{{QStringLiteral("is_static_lease"), QStringLiteral("yes")}}),
                 AppError);
    // Null values are absent values.
    EXPECT_EQ(ClientInfo::fromMap(QVariantMap{{QStringLiteral("mac_address"), QVariant()}}).macAddress, none);
}

// A recognised "dynamic" word decides the result, matched without regard to case: TRUE or yes
// gives false, false or No gives true, and is_static_lease is then ignored. An unrecognised word
// counts as missing. With neither key the result is nullopt.
TEST(ClientInfoTest, StaticLeaseStatus)
{
    struct Case {
        QVariant dynamic; // invalid: no "dynamic" key
        QVariant isStatic;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {QStringLiteral("TRUE"), QVariant(), false},
        {QStringLiteral("yes"), true, false},
        {QStringLiteral("false"), QVariant(), true},
        {QStringLiteral("No"), false, true},
        {QStringLiteral("maybe"), true, true}, // another word falls through to "is_static_lease"
        {QStringLiteral("maybe"), QVariant(), std::nullopt},
        {QVariant(), false, false},
        {QVariant(), QVariant(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dynamic.toString().toStdString());
        QVariantMap map;
        // An invalid QVariant means the key is left out of the map entirely, not inserted as a
        // null value.
        if (c.dynamic.isValid()) {
            map.insert(QStringLiteral("dynamic"), c.dynamic);
        }
        if (c.isStatic.isValid()) {
            map.insert(QStringLiteral("is_static_lease"), c.isStatic);
        }
        EXPECT_EQ(ClientInfo::fromMap(map).isStaticLease, c.expected);
    }
}

TEST(ClientInfoTest, MapFormRoundTripsAndCopyWithReplacesOnlyWhatIsGiven)
{
    ClientInfo original;
    original.type = QStringLiteral("wireless");
    original.source = QStringLiteral("wireless_registration");
    original.user = text("ali");
    original.name = text("vpn-ali");
    original.ipAddress = text("192.168.88.7");
    original.macAddress = text("F0:18:98:2C:7B:11");
    original.hostName = text("گوشی مریم");
    original.uptime = text("1h2m");
    original.bytesIn = text("100");
    original.bytesOut = text("200");
    original.loginBy = text("http-chap");
    original.server = text("hs1");
    original.id = text("*7");
    original.interface = text("wlan1");
    original.ssid = text("Home");
    original.signalStrength = text("-62dBm@6Mbps");
    original.service = text("pptp");
    original.callerId = text("5.6.7.8");
    original.status = text("bound");
    original.expiresAfter = text("9m");
    original.isStaticLease = true;
    original.rawData = {{QStringLiteral("comment"), QStringLiteral("x")}};
    original.isOnline = true;

    // toMap returns the underscore keys in a fixed order, with raw_data last and isOnline absent.
    const OrderedMap map = original.toMap();
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("type"),
                                       QStringLiteral("source"),
                                       QStringLiteral("user"),
                                       QStringLiteral("name"),
                                       QStringLiteral("ip_address"),
                                       QStringLiteral("mac_address"),
                                       QStringLiteral("host_name"),
                                       QStringLiteral("uptime"),
                                       QStringLiteral("bytes_in"),
                                       QStringLiteral("bytes_out"),
                                       QStringLiteral("login_by"),
                                       QStringLiteral("server"),
                                       QStringLiteral("id"),
                                       QStringLiteral("interface"),
                                       QStringLiteral("ssid"),
                                       QStringLiteral("signal_strength"),
                                       QStringLiteral("service"),
                                       QStringLiteral("caller_id"),
                                       QStringLiteral("status"),
                                       QStringLiteral("expires_after"),
                                       QStringLiteral("is_static_lease"),
                                       QStringLiteral("raw_data")}));
    // Reading the map form back stores the whole input map as rawData, so the original rawData
    // comes back nested under "raw_data" rather than in place.
    ClientInfo back = ClientInfo::fromMap(map);
    EXPECT_EQ(back.rawData.value(QStringLiteral("raw_data")).toMap(), original.rawData);
    EXPECT_EQ(back.isOnline, std::nullopt); // not part of the map form
    // Once the two fields that do not survive the trip are restored, every other field must match
    // exactly, including the Persian host name and the static flag.
    back.rawData = original.rawData;
    back.isOnline = original.isOnline;
    EXPECT_EQ(back, original);
    // Unset optional fields are written as null values under their keys, not left out.
    EXPECT_TRUE(ClientInfo().toMap().value(QStringLiteral("user")).isNull());

    const QVariantMap fresh{{QStringLiteral("comment"), QStringLiteral("y")}};
    // Only the members set in Changes override. copyWith always replaces rawData with its first
    // argument and keeps everything else, isOnline included.
    ClientInfo::Changes changes;
    changes.hostName = text("Office PC");
    changes.type = QStringLiteral("dhcp");
    const ClientInfo changed = original.copyWith(fresh, changes);
    EXPECT_EQ(changed.hostName, text("Office PC"));
    EXPECT_EQ(changed.type, QStringLiteral("dhcp"));
    EXPECT_EQ(changed.rawData, fresh);
    EXPECT_EQ(changed.ssid, original.ssid);
    EXPECT_EQ(changed.isOnline, true);
    // copyWith returns a new record and leaves the one it was called on unchanged.
    EXPECT_EQ(original.hostName, text("گوشی مریم")); // the original is untouched
}

TEST(ClientDisplayNameTest, LeaseCommentsAndTheBanTest)
{
    struct Case {
        std::optional<QString> comment;
        std::optional<QString> name;
    };
    // The comment is trimmed, runs of spaces collapse to one, and the static marker is removed.
    // For example "  Office   PC  [… STATIC]" becomes "Office PC". A ban comment, or one left
    // blank, gives none.
    const Case cases[] = {
        {text("  Office   PC  [Tornvale STATIC]"), text("Office PC")},
        {text("لپ‌تاپ رضا"), text("لپ‌تاپ رضا")},
        {text("Laptop [Tornvale BAN]"), none},
        {text("[Tornvale STATIC]"), none},
        {text(" Banned: fp-1"), none}, // trimmed before the ban test
        {text("Auto-banned: fp-2"), none},
        {text("Phone - Banned via Pellwin App"), none},
        {text("Banned:x"), none},
        {text("Not Banned: really"), text("Not Banned: really")},
        {text("   "), none},
        {none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.comment.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(ClientDisplayName::displayNameFromLeaseComment(c.comment), c.name);
    }
    // The ban test itself does not trim.
    EXPECT_FALSE(BanCommentMarkers::isManagedBanComment(QStringLiteral(" Banned: fp-1")));
    EXPECT_TRUE(BanCommentMarkers::isManagedBanComment(QStringLiteral("x [Tornvale BAN] y")));

    // When the comment is a ban comment, displayNameFromLease falls back to the trimmed host-name.
    // A row with neither gives none.
    const ReplyRow banned{{QStringLiteral("comment"), QStringLiteral("[Tornvale BAN]")},
                          {QStringLiteral("host-name"), QStringLiteral("  Galaxy-A52 ")}};
    EXPECT_EQ(ClientDisplayName::displayNameFromLease(banned), text("Galaxy-A52"));
    EXPECT_EQ(ClientDisplayName::displayNameFromLease(ReplyRow{}), none);

    // A banned device keeps the name the user gave its lease, beside the ban marker.
    const struct {
        const char *comment;
        std::optional<QString> name;
    } bannedCases[] = {
        {"Switch - server room [Tornvale BAN]", text("Switch - server room")},
        {"[Tornvale BAN]", text("CRS-Office")},
        {"Banned: fp-1", text("CRS-Office")},
        {"Phone - Banned via Pellwin App", text("CRS-Office")},
        {"  لپ‌تاپ رضا [Tornvale STATIC] [Tornvale BAN] ", text("لپ‌تاپ رضا")},
    };
    for (const auto &c : bannedCases) {
        SCOPED_TRACE(c.comment);
        const ReplyRow lease{{QStringLiteral("comment"), QString::fromUtf8(c.comment)},
                             {QStringLiteral("host-name"), QStringLiteral("CRS-Office")}};
        EXPECT_EQ(ClientDisplayName::bannedDisplayNameFromLease(lease), c.name);
    }
}

TEST(ClientDisplayNameTest, HostNameAndLabelFallBackInOrder)
{
    // A hostName that is only spaces counts as missing, so resolution moves on to user.
    ClientInfo c = client(nullptr, nullptr);
    c.hostName = text("   ");
    c.user = text("guest-7");
    EXPECT_EQ(ClientDisplayName::resolveHostName(c), text("guest-7"));

    ClientInfo fromRaw;
    fromRaw.rawData = {{QStringLiteral("identity"), QStringLiteral(" cAP-Hall ")},
                       {QStringLiteral("host-name"), QStringLiteral("other")}};
    // With no hostName or user, rawData's "identity" is used, trimmed, ahead of rawData's
    // "host-name".
    EXPECT_EQ(ClientDisplayName::resolveHostName(fromRaw), text("cAP-Hall"));
    ClientInfo commentOnly;
    commentOnly.rawData = {{QStringLiteral("comment"), QStringLiteral("Printer [Tornvale STATIC]")}};
    // As a last source, the lease comment is cleaned the same way as displayNameFromLeaseComment
    // does it.
    EXPECT_EQ(ClientDisplayName::resolveHostName(commentOnly), text("Printer"));

    const QString prefix = QStringLiteral("Device");
    const QString fallback = QStringLiteral("Unknown device");
    // The label is the prefix, a space and the trimmed IP. The MAC is used only when the IP is
    // missing. Only the fallback is shown without a prefix.
    EXPECT_EQ(ClientDisplayName::displayLabel(client(" 192.168.88.9 ", "AA"), prefix, fallback),
              QStringLiteral("Device 192.168.88.9"));
    EXPECT_EQ(ClientDisplayName::displayLabel(client(nullptr, "AA:BB:CC:00:11:22"), prefix, fallback),
              QStringLiteral("Device AA:BB:CC:00:11:22"));
    EXPECT_EQ(ClientDisplayName::displayLabel(client(nullptr), prefix, fallback), fallback);
}

TEST(ClientDisplayPolicyTest, ConnectedListAndWirelessEnrichment)
{
    EXPECT_FALSE(ClientDisplayPolicy::hasValidIp(text(" 0.0.0.0 ")));
    EXPECT_TRUE(ClientDisplayPolicy::hasValidIp(text("192.168.88.4 ")));
    EXPECT_FALSE(ClientDisplayPolicy::hasValidIp(none));

    ClientInfo online = client("192.168.88.4");
    // The screen list hides a client only when isOnline is explicitly false. The other list
    // ignores isOnline in this case.
    EXPECT_TRUE(ClientDisplayPolicy::shouldShowInConnectedListUi(online)); // online state unknown
    online.isOnline = false;
    EXPECT_FALSE(ClientDisplayPolicy::shouldShowInConnectedListUi(online));
    EXPECT_TRUE(ClientDisplayPolicy::shouldShowInConnectedList(online));

    const auto info = [](const QVariant &wireless, const char *model) {
        return OrderedMap{{QStringLiteral("board-name"), QStringLiteral("Unknown")},
                          {QStringLiteral("model"), QString::fromUtf8(model)},
                          {QStringLiteral("wireless-features-enabled"), wireless}};
    };
    EXPECT_TRUE(ClientDisplayPolicy::shouldSkipWirelessEnrichment(std::nullopt));
    // Only a real boolean false in "wireless-features-enabled" skips enrichment; the string
    // "false" does not. The last case shows the model alone can cause a skip even with the
    // features on.
    EXPECT_TRUE(ClientDisplayPolicy::shouldSkipWirelessEnrichment(info(false, "RBD52G-5HacD2HnD")));
    EXPECT_FALSE(ClientDisplayPolicy::shouldSkipWirelessEnrichment(info(QStringLiteral("false"), "RBD52G-5HacD2HnD")));
    EXPECT_TRUE(ClientDisplayPolicy::shouldSkipWirelessEnrichment(info(true, "RBLHG-5nD")));
}

TEST(CurrentDevicePolicyTest, PickBestDeviceIp)
{
    // Only the two listed addresses count as listed. The router's address serves only for the /24
    // comparison.
    const QList<ClientInfo> list{client("192.168.88.7"), client("192.168.88.8")};
    struct Case {
        const char *name;
        std::optional<QString> primary, router, secondary, expected;
    };
    const Case cases[] = {
        {"the listed secondary over an unlisted primary", text("192.168.1.20"), text("192.168.88.1"),
         text("192.168.88.7"), text("192.168.88.7")},
        {"a listed primary first", text(" 192.168.88.8 "), text("192.168.88.1"), text("192.168.88.7"),
         text("192.168.88.8")},
        {"the primary on the router's /24", text("192.168.88.30"), text("192.168.88.1"), text("10.0.0.2"),
         text("192.168.88.30")},
        {"the secondary on the router's /24", text("10.0.0.2"), text("192.168.88.1"), text("192.168.88.31"),
         text("192.168.88.31")},
        {"nothing matches: the primary", text("10.0.0.2"), text("192.168.88.1"), text("10.0.0.3"), text("10.0.0.2")},
        {"no primary: the secondary", text("0.0.0.0"), none, text("10.0.0.3"), text("10.0.0.3")},
        {"nothing at all", none, text("192.168.88.1"), none, none},
        {"/24 compares parts as text", text("192.168.088.30"), text("192.168.88.1"), none, text("192.168.088.30")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CurrentDevicePolicy::pickBestDeviceIp(list, c.primary, c.router, c.secondary), c.expected);
    }
    // The first three dotted parts are compared as text, so "088" and "88" differ and the
    // addresses are not on the same /24.
    EXPECT_FALSE(CurrentDevicePolicy::sameSlash24(QStringLiteral("192.168.088.30"), QStringLiteral("192.168.88.1")));
}

TEST(CurrentDevicePolicyTest, RecognisesThePcByAddressOrMac)
{
    // The list's MACs are padded and in a different case from the clients', so these checks also
    // prove that MACs are trimmed and compared without regard to case.
    const QList<ClientInfo> list{client("192.168.88.7", " f0:18:98:2c:7b:11 "), client("192.168.88.9", "AA")};
    // By address, whatever the MACs.
    EXPECT_TRUE(CurrentDevicePolicy::isCurrentDevice(client(" 192.168.88.7"), list, text("192.168.88.7"), none));
    // The list's entry for the PC's address lends its MAC when the PC's own MAC is unknown.
    EXPECT_TRUE(CurrentDevicePolicy::isCurrentDevice(client("192.168.88.50", "F0:18:98:2C:7B:11"), list,
                                                     text("192.168.88.7"), none));
    // A known MAC of the PC wins over the list's.
    EXPECT_FALSE(CurrentDevicePolicy::isCurrentDevice(client("192.168.88.50", "F0:18:98:2C:7B:11"), list,
                                                      text("192.168.88.7"), text("11:22")));
    EXPECT_FALSE(CurrentDevicePolicy::isCurrentDevice(client("0.0.0.0"), list, text("0.0.0.0"), none));
    EXPECT_TRUE(
        CurrentDevicePolicy::isCurrentTarget(list, text("192.168.88.7"), none, none, text("f0:18:98:2c:7b:11")));
    // The MAC is returned as listed, without any normalising.
    EXPECT_EQ(CurrentDevicePolicy::macForDeviceIp(list, text("192.168.88.9")), text("AA"));
    // A blank address matches no entry and yields a null pointer.
    EXPECT_EQ(CurrentDevicePolicy::findClientByIp(list, text(" ")), nullptr);
}

TEST(RouterOsDurationParserTest, ToSeconds)
{
    struct Case {
        std::optional<QString> duration;
        std::optional<qint64> seconds;
    };
    constexpr qint64 longest = std::numeric_limits<qint64>::max();
    // The units add up: 1w2d3h4m5s is 604800+172800+10800+240+5 = 788645. A trailing clock part
    // such as 13:21:53 adds nothing. Upper-case "3H" and "never" both give 0, and a repeated unit
    // ("1d1d") is not summed.
    const Case cases[] = {
        {text("1w2d3h4m5s"), 788645}, {text("2m35s"), 155}, {text("never"), 0},
        {text("  45s "), 45},         {text("2w6d13:21:53"), 1728000},
        {text("   "), std::nullopt},  {none, std::nullopt}, {text("3H"), 0},
        {text("1d1d"), 86400},
        // Milliseconds (and smaller) are not minutes: whole seconds, rounded down.
        {text("500ms"), 0},           {text("1s500ms"), 1}, {text("4m2s1500ms"), 243}, {text("90us"), 0},
        // Too long to hold: the longest, never a wrapped or negative number.
        {text("11111111111111111h"), longest},      {text("9223372036854775807s1m"), longest},
        {text("99999999999999999999999w"), longest}, {text("9223372036854775807ms"), 9223372036854775},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.duration.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(RouterOsDurationParser::toSeconds(c.duration), c.seconds);
    }
}

TEST(DeviceListPaginationTest, ClampLimit)
{
    // When the first argument is 0 or below, the second is capped at 20: (0,50) gives 20 and
    // (-3,3) gives 3. Otherwise the smaller of the two is taken, as with (30,25) giving 25. The
    // result never goes below 0, so (1,-1) gives 0.
    const std::pair<std::pair<int, int>, int> cases[] = {
        {{0, 5}, 5}, {{0, 50}, 20}, {{30, 25}, 25}, {{7, 0}, 0}, {{-3, 3}, 3}, {{5, 50}, 5}, {{1, -1}, 0},
    };
    for (const auto &[arguments, expected] : cases) {
        // On a failure both arguments are printed, since the case array carries no label.
        EXPECT_EQ(DeviceListPagination::clampLimit(arguments.first, arguments.second), expected)
            << arguments.first << ", " << arguments.second;
    }
}

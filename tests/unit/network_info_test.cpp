#include "fake_network.h"
#include "manual_clock.h"
#include "network/default_route.h"
#include "network/network_info_service.h"
#include "network/wifi_gateway_query.h"
#include "network/windows_default_gateway.h"
#include "platform/process_runner.h"
#include "run_task.h"
#include "utils/current_device_policy.h"

#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

void PrintTo(const DefaultRoute &route, std::ostream *out)
{
    *out << '{' << route.gateway.toStdString() << " via "
         << route.interfaceAddress.value_or(QStringLiteral("-")).toStdString() << " metric " << route.metric << '}';
}

void PrintTo(const DeviceGatewayDiscovery &discovery, std::ostream *out)
{
    *out << '{' << discovery.defaultGateway.value_or(QStringLiteral("none")).toStdString() << ", "
         << (discovery.source == DeviceGatewaySource::system ? "system" : "unavailable") << '}';
}

void PrintTo(const OrderedMap &map, std::ostream *out)
{
    *out << map.toJson().toStdString();
}

namespace {
const QString routeExe = QStringLiteral("C:\\Windows\\System32\\route.exe");
const QString ipconfigExe = QStringLiteral("C:\\Windows\\System32\\ipconfig.exe");
const QString routeCall = routeExe + QStringLiteral(" print -4");
const QString ipconfigCall = ipconfigExe;

QString fixture(const QString &name)
{
    QFile file(QStringLiteral(TORNVALE_NETWORK_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

DefaultRoute route(const QString &gateway, std::optional<QString> interfaceAddress, int metric)
{
    return DefaultRoute{gateway, std::move(interfaceAddress), metric};
}

DeviceGatewayDiscovery foundGateway(const QString &gateway)
{
    return DeviceGatewayDiscovery{gateway, DeviceGatewaySource::system};
}

const DeviceGatewayDiscovery notFound{std::nullopt, DeviceGatewaySource::unavailable};

// Sets or unsets an environment variable for one scope.
class EnvGuard {
public:
    EnvGuard(const char *name, std::optional<QByteArray> value)
        : _name(name)
        , _saved(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~EnvGuard() { set(_saved); }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value) {
            qputenv(_name, *value);
        } else {
            qunsetenv(_name);
        }
    }
    const char *_name;
    std::optional<QByteArray> _saved;
};

// A typical Windows PC with a VPN and Wi-Fi, in the order the system lists them.
const QList<InterfaceAddress> windowsAddresses{
    {QStringLiteral("Loopback Pseudo-Interface 1"), QStringLiteral("10.255.255.254"), true, true},
    {QStringLiteral("Loopback Pseudo-Interface 1"), QStringLiteral("127.0.0.1"), true, true},
    {QStringLiteral("OpenVPN"), QStringLiteral("fe80::8d1c:52e7:3a91:6b0f"), false, false},
    {QStringLiteral("OpenVPN"), QStringLiteral("10.8.0.6"), true, false},
    {QStringLiteral("Wi-Fi"), QStringLiteral("fe80::1c2d:3e4f:5a6b:7c8d"), false, false},
    {QStringLiteral("Wi-Fi"), QStringLiteral("192.168.88.20"), true, false},
};

} // namespace

TEST(Ipv4Text, NormalizeAndValidate)
{
    struct Case {
        std::optional<QString> text;
        std::optional<QString> normalized;
        bool valid;
    };
    const QList<Case> cases{
        {std::nullopt, std::nullopt, false},
        {QStringLiteral("192.168.1.1"), QStringLiteral("192.168.1.1"), true},
        {QStringLiteral(" 10.0.0.1\t"), QStringLiteral("10.0.0.1"), true},
        {QStringLiteral("\"192.168.1.1\""), QStringLiteral("192.168.1.1"), false},
        {QStringLiteral(""), std::nullopt, false},
        {QStringLiteral("0.0.0.0"), std::nullopt, false},
        {QStringLiteral("255.255.255.255"), std::nullopt, false},
        {QStringLiteral("On-Link"), std::nullopt, false},
        {QStringLiteral("256.1.1.1"), std::nullopt, false},
        {QStringLiteral("1.2.3"), std::nullopt, false},
        {QStringLiteral("1.2.3.4.5"), std::nullopt, false},
        {QStringLiteral("1234.1.1.1"), std::nullopt, false},
        {QStringLiteral("fe80::1"), std::nullopt, false},
        {QStringLiteral("a.b.c.d"), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(NetworkInfoService::normalizeIpv4(c.text), c.normalized);
        EXPECT_EQ(WindowsDefaultGatewayParser::isValidIpv4(c.text), c.valid);
    }
}

TEST(Ipv4Text, PrivateVpnAndSameSlash24Rules)
{
    struct Case {
        QString address;
        bool isPrivate;
        bool looksLikeVpn;
    };
    const QList<Case> cases{
        {QStringLiteral("10.0.0.1"), true, false},     {QStringLiteral("10.8.0.1"), true, true},
        {QStringLiteral("10.9.255.1"), true, true},    {QStringLiteral("10.10.0.1"), true, false},
        {QStringLiteral("172.15.0.1"), false, false},  {QStringLiteral("172.16.0.1"), true, false},
        {QStringLiteral("172.31.9.1"), true, false},   {QStringLiteral("172.32.0.1"), false, false},
        {QStringLiteral("192.168.88.1"), true, false}, {QStringLiteral("192.169.0.1"), false, false},
        {QStringLiteral("203.0.113.1"), false, false}, {QStringLiteral("10.8.0"), false, false},
        {QStringLiteral("fe80::1"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(WindowsDefaultGatewayParser::isPrivateIpv4(c.address), c.isPrivate);
        EXPECT_EQ(WindowsDefaultGatewayParser::looksLikeVpnIpv4(c.address), c.looksLikeVpn);
    }

    EXPECT_TRUE(CurrentDevicePolicy::sameSlash24(QStringLiteral("192.168.88.1"), QStringLiteral("192.168.88.20")));
    EXPECT_FALSE(CurrentDevicePolicy::sameSlash24(QStringLiteral("192.168.88.1"), QStringLiteral("192.168.89.1")));
    // Compared as text: a zero-padded part is a different part.
    EXPECT_FALSE(CurrentDevicePolicy::sameSlash24(QStringLiteral("192.168.088.1"), QStringLiteral("192.168.88.1")));
    EXPECT_FALSE(CurrentDevicePolicy::sameSlash24(QStringLiteral("192.168.88"), QStringLiteral("192.168.88.1")));
}

TEST(RoutePrint, EnglishOutputWithSeveralAdapters)
{
    const QString output = fixture(QStringLiteral("route_print_english.txt"));
    // Only the two active routes with destination and mask 0.0.0.0 and a real gateway: not the On-link one,
    // not the VPN's 0.0.0.0/1 half, not the persistent route whose metric reads "Default".
    const QList<DefaultRoute> expected{route(QStringLiteral("10.8.0.1"), QStringLiteral("10.8.0.6"), 5),
                                       route(QStringLiteral("192.168.88.1"), QStringLiteral("192.168.88.20"), 25)};
    EXPECT_EQ(WindowsDefaultGatewayParser::parseRoutePrint(output), expected);
    QString crlf = output;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(WindowsDefaultGatewayParser::parseRoutePrint(crlf), expected);
}

TEST(RoutePrint, LineRules)
{
    struct Case {
        const char *name;
        QString line;
        QList<DefaultRoute> routes;
    };
    const QList<Case> cases{
        {"interface on-link in any case",
         QStringLiteral("  0.0.0.0  0.0.0.0  192.168.1.1  ON-LINK  10"),
         {route(QStringLiteral("192.168.1.1"), std::nullopt, 10)}},
        {"unreadable interface",
         QStringLiteral("0.0.0.0 0.0.0.0 192.168.1.1 0.0.0.0 10"),
         {route(QStringLiteral("192.168.1.1"), std::nullopt, 10)}},
        {"metric too large to read",
         QStringLiteral("0.0.0.0 0.0.0.0 192.168.1.1 192.168.1.5 99999999999999"),
         {route(QStringLiteral("192.168.1.1"), QStringLiteral("192.168.1.5"), DefaultRoute::unknownMetric)}},
        {"gateway 0.0.0.0", QStringLiteral("0.0.0.0 0.0.0.0 0.0.0.0 192.168.1.5 10"), {}},
        {"gateway out of range", QStringLiteral("0.0.0.0 0.0.0.0 192.168.1.300 192.168.1.5 10"), {}},
        {"trailing text", QStringLiteral("0.0.0.0 0.0.0.0 192.168.1.1 192.168.1.5 10 extra"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowsDefaultGatewayParser::parseRoutePrint(c.line), c.routes);
    }
}

TEST(Ipconfig, FirstValidDefaultGateway)
{
    // The disconnected adapters, the VPN's empty gateway and the IPv6 gateway line are passed over.
    EXPECT_EQ(WindowsDefaultGatewayParser::parseIpconfig(fixture(QStringLiteral("ipconfig_english.txt"))),
              QStringLiteral("192.168.88.1"));

    struct Case {
        const char *name;
        QString output;
        std::optional<QString> gateway;
    };
    const QList<Case> cases{
        {"unusable address skipped",
         QStringLiteral("   Default Gateway . . . : 0.0.0.0\r\n   Default Gateway . . . : 10.0.0.1\r\n"),
         QStringLiteral("10.0.0.1")},
        {"out of range skipped", QStringLiteral("Default Gateway . . : 300.1.1.1\nDefault Gateway . . : 172.16.0.1\n"),
         QStringLiteral("172.16.0.1")},
        {"any letter case, tab before the colon", QStringLiteral("default gateway\t: 192.168.1.1"),
         QStringLiteral("192.168.1.1")},
        {"no gateway at all", QStringLiteral("Windows IP Configuration\r\n\r\n   Media State . . : Media disconnected"),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowsDefaultGatewayParser::parseIpconfig(c.output), c.gateway);
    }
}

TEST(SelectBestRoute, PrivateNonVpnOwnNetworkLowestMetric)
{
    const QString vpn = QStringLiteral("10.8.0.1");
    const QString home = QStringLiteral("192.168.88.1");
    struct Case {
        const char *name;
        QList<DefaultRoute> routes;
        QStringList localAddresses;
        std::optional<QString> gateway;
    };
    const QList<Case> cases{
        {"no routes", {}, {QStringLiteral("192.168.88.20")}, std::nullopt},
        {"VPN dropped despite its lower metric",
         {route(vpn, QStringLiteral("10.8.0.6"), 5), route(home, std::nullopt, 25)},
         {QStringLiteral("192.168.88.20")},
         home},
        {"VPN dropped with no local address to go by",
         {route(vpn, std::nullopt, 5), route(QStringLiteral("10.10.0.1"), std::nullopt, 25)},
         {},
         QStringLiteral("10.10.0.1")},
        {"only VPNs: lowest metric",
         {route(vpn, std::nullopt, 30), route(QStringLiteral("10.9.0.1"), std::nullopt, 10)},
         {},
         QStringLiteral("10.9.0.1")},
        {"public gateway ignored while a private one exists",
         {route(QStringLiteral("203.0.113.1"), std::nullopt, 1),
          route(QStringLiteral("192.168.1.1"), std::nullopt, 50)},
         {},
         QStringLiteral("192.168.1.1")},
        {"only public gateways: lowest metric",
         {route(QStringLiteral("203.0.113.1"), std::nullopt, 20),
          route(QStringLiteral("198.51.100.1"), std::nullopt, 10)},
         {},
         QStringLiteral("198.51.100.1")},
        {"own /24 beats a lower metric elsewhere",
         {route(QStringLiteral("192.168.1.1"), std::nullopt, 10), route(home, std::nullopt, 50)},
         {QStringLiteral("10.8.0.6"), QStringLiteral("192.168.88.20")},
         home},
        {"nothing on an own /24: lowest metric",
         {route(QStringLiteral("192.168.1.1"), std::nullopt, 50),
          route(QStringLiteral("172.16.0.1"), std::nullopt, 20)},
         {QStringLiteral("192.168.88.20")},
         QStringLiteral("172.16.0.1")},
        {"equal metrics: first listed",
         {route(QStringLiteral("192.168.1.1"), std::nullopt, 25),
          route(QStringLiteral("192.168.2.1"), std::nullopt, 25),
          route(QStringLiteral("192.168.3.1"), std::nullopt, 25)},
         {},
         QStringLiteral("192.168.1.1")},
        {"equal metrics on own /24: first listed",
         {route(QStringLiteral("192.168.88.254"), std::nullopt, 25), route(home, std::nullopt, 25)},
         {QStringLiteral("192.168.88.20")},
         QStringLiteral("192.168.88.254")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto best = WindowsDefaultGatewayParser::selectBestRoute(c.routes, c.localAddresses);
        EXPECT_EQ(best ? std::optional(best->gateway) : std::nullopt, c.gateway);
    }
}

TEST(DefaultRoutePlatform, WindowsProgramsRunFromTheSystemFolder)
{
    EXPECT_EQ(windowsSystemProgram(QStringLiteral("route.exe"), QString()), routeExe);
    EXPECT_EQ(windowsSystemProgram(QStringLiteral("ipconfig.exe"), QStringLiteral("D:\\WINNT\\")),
              QStringLiteral("D:\\WINNT\\System32\\ipconfig.exe"));
    EnvGuard systemRoot("SystemRoot", QByteArray("E:\\Win"));
    EXPECT_EQ(windowsSystemProgram(QStringLiteral("route.exe")), QStringLiteral("E:\\Win\\System32\\route.exe"));
}

TEST(DefaultRoutePlatform, ProcNetRouteDefaultRoutes)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        GTEST_SKIP() << "the fixture holds a little-endian machine's table";
    }
    const QList<InterfaceAddress> addresses{
        {QStringLiteral("lo"), QStringLiteral("127.0.0.1"), true, true},
        {QStringLiteral("wlan0"), QStringLiteral("192.168.88.20"), true, false},
        {QStringLiteral("eth0"), QStringLiteral("fe80::1"), false, false},
        {QStringLiteral("eth0"), QStringLiteral("10.20.0.5"), true, false},
        {QStringLiteral("eth0"), QStringLiteral("192.168.0.10"), true, false},
    };
    // The gateway-less tun0 default and its 0.0.0.0/1 half are not default routes with a gateway; eth0's
    // address is the one on its gateway's /24.
    const QList<DefaultRoute> expected{route(QStringLiteral("192.168.0.1"), QStringLiteral("192.168.0.10"), 100),
                                       route(QStringLiteral("192.168.88.1"), QStringLiteral("192.168.88.20"), 600)};
    EXPECT_EQ(parseProcNetRoute(fixture(QStringLiteral("proc_net_route.txt")), addresses), expected);
    EXPECT_THROW(readProcNetRoute(QStringLiteral("/nonexistent/route"), addresses), AppError);
}

TEST(QProcessRunnerTest, CapturesStandardOutputAndReportsFailures)
{
    QProcessRunner runner(Clock::system());
    const QString sh = QStringLiteral("/bin/sh");
    // No standard input: a program that reads it sees its end instead of waiting for a user.
    EXPECT_EQ(
        runTask(runner.run(sh, {QStringLiteral("-c"), QStringLiteral("read x; echo \"out:$x\"; echo err >&2")}, 10s)),
        QStringLiteral("out:\n"));
    try {
        runTask(runner.run(sh, {QStringLiteral("-c"), QStringLiteral("exit 3")}, 10s));
        ADD_FAILURE() << "a failing program must fail";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("exited with code 3"))) << error.message().toStdString();
    }
    EXPECT_THROW(runTask(runner.run(QStringLiteral("/nonexistent/route.exe"), {}, 10s)), AppError);
}

class NetworkInfoServiceTest : public testing::Test {
protected:
    NetworkInfoServiceTest() { interfaces->list = windowsAddresses; }
    void TearDown() override { runner->releaseHungPrograms(); }

    NetworkInfoService::Platform platform(NetworkInfoService::RouteSource source, QString procNetRoutePath = {}) const
    {
        return {runner, interfaces, wifi, source, procNetRoutePath};
    }

    EnvGuard _systemRoot{"SystemRoot", std::nullopt};
    ManualClock clock;
    std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>(clock);
    std::shared_ptr<FakeNetworkInterfaces> interfaces = std::make_shared<FakeNetworkInterfaces>();
    std::shared_ptr<FakeWifiGatewayQuery> wifi = std::make_shared<FakeWifiGatewayQuery>();
    NetworkInfoService service{platform(NetworkInfoService::RouteSource::windowsRouteTable), clock};
};

TEST_F(NetworkInfoServiceTest, WindowsRouteTableGivesGatewayAndAddress)
{
    runner->answer(routeExe, fixture(QStringLiteral("route_print_english.txt")));

    const OrderedMap expected{{QStringLiteral("deviceIp"), QStringLiteral("192.168.88.20")},
                              {QStringLiteral("defaultGateway"), QStringLiteral("192.168.88.1")},
                              {QStringLiteral("gatewaySource"), QStringLiteral("سیستمعامل (جدول مسیریابی / DHCP)")}};
    EXPECT_EQ(runTask(service.getNetworkInfo()), expected);
    EXPECT_EQ(runner->calls, QStringList{routeCall});
}

TEST_F(NetworkInfoServiceTest, RouteProgramThatOutlastsItsWaitGivesWayToIpconfig)
{
    runner->hang(routeExe);
    runner->answer(ipconfigExe, fixture(QStringLiteral("ipconfig_english.txt")));

    const auto done = startTask(service.discoverDeviceDefaultGateway());
    clock.advance(3999ms);
    EXPECT_FALSE(done.isDone());
    EXPECT_EQ(runner->calls, QStringList{routeCall});

    clock.advance(1ms);
    ASSERT_TRUE(done.isDone());
    EXPECT_EQ(resultOf(done), foundGateway(QStringLiteral("192.168.88.1")));
    EXPECT_EQ(runner->calls, (QStringList{routeCall, ipconfigCall}));
    EXPECT_EQ(clock.requestedDelays(), (QList<qint64>{4000, 4000}));
}

TEST_F(NetworkInfoServiceTest, IpconfigIsTriedWhenTheRouteTableGivesNothing)
{
    const QString noDefaultRoute =
        QStringLiteral("Active Routes:\r\n  127.0.0.0  255.0.0.0  On-link  127.0.0.1  331\r\n");
    for (const bool routeFails : {true, false}) {
        SCOPED_TRACE(routeFails ? "route fails" : "route has no default route");
        NetworkInfoService fresh(platform(NetworkInfoService::RouteSource::windowsRouteTable), clock);
        runner->calls.clear();
        if (routeFails) {
            runner->fail(routeExe);
        } else {
            runner->answer(routeExe, noDefaultRoute);
        }
        runner->answer(ipconfigExe, QStringLiteral("   Default Gateway . . . . . . . . . : 192.168.1.1\r\n"));
        EXPECT_EQ(runTask(fresh.discoverDeviceDefaultGateway()), foundGateway(QStringLiteral("192.168.1.1")));
        EXPECT_EQ(runner->calls, (QStringList{routeCall, ipconfigCall}));
    }
}

TEST_F(NetworkInfoServiceTest, NothingFoundIsReportedAndNotCached)
{
    runner->fail(routeExe);
    runner->hang(ipconfigExe);
    interfaces->list = {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), true, true},
                        {QStringLiteral("Ethernet"), QStringLiteral("203.0.113.5"), true, false}};

    const auto done = startTask(service.getNetworkInfo());
    // getDeviceIPv4Address, then discoverDeviceDefaultGateway: each waits out its own ipconfig.
    clock.advance(4s);
    clock.advance(4s);
    ASSERT_TRUE(done.isDone());
    const OrderedMap expected{{QStringLiteral("deviceIp"), QVariant()},
                              {QStringLiteral("defaultGateway"), QVariant()},
                              {QStringLiteral("gatewaySource"), QStringLiteral("یافت نشد")}};
    EXPECT_EQ(resultOf(done), expected);
    EXPECT_EQ(runner->calls, (QStringList{routeCall, ipconfigCall, routeCall, ipconfigCall}));
}

TEST_F(NetworkInfoServiceTest, SelectedRouteIsReusedForFiveSeconds)
{
    runner->answer(routeExe, fixture(QStringLiteral("route_print_english.txt")));
    EXPECT_EQ(runTask(service.discoverDeviceDefaultGateway()), foundGateway(QStringLiteral("192.168.88.1")));

    clock.advance(4999ms);
    runner->fail(routeExe); // a run now would change the answer
    EXPECT_EQ(runTask(service.getDeviceIPv4Address()), QStringLiteral("192.168.88.20"));
    EXPECT_EQ(runTask(service.discoverDeviceDefaultGateway()), foundGateway(QStringLiteral("192.168.88.1")));
    EXPECT_EQ(runner->calls, QStringList{routeCall});

    clock.advance(1ms);
    EXPECT_EQ(runTask(service.discoverDeviceDefaultGateway()), notFound);
    EXPECT_EQ(runner->calls, (QStringList{routeCall, routeCall, ipconfigCall}));
}

TEST_F(NetworkInfoServiceTest, WifiGatewayQueryComesFirst)
{
    runner->answer(routeExe, QStringLiteral("0.0.0.0  0.0.0.0  192.168.88.1  192.168.88.20  25"));
    struct Case {
        const char *name;
        std::optional<QString> reported;
        bool broken;
        QString gateway;
        QStringList calls;
    };
    const QList<Case> cases{
        {"quoted address", QStringLiteral("\"192.168.1.1\""), false, QStringLiteral("192.168.1.1"), {}},
        {"nothing reported", std::nullopt, false, QStringLiteral("192.168.88.1"), {routeCall}},
        {"unusable address", QStringLiteral("0.0.0.0"), false, QStringLiteral("192.168.88.1"), {routeCall}},
        {"query fails", QStringLiteral("192.168.1.1"), true, QStringLiteral("192.168.88.1"), {routeCall}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetworkInfoService fresh(platform(NetworkInfoService::RouteSource::windowsRouteTable), clock);
        runner->calls.clear();
        wifi->gateway = c.reported;
        wifi->broken = c.broken;
        EXPECT_EQ(runTask(fresh.discoverDeviceDefaultGateway()), foundGateway(c.gateway));
        EXPECT_EQ(runner->calls, c.calls);
    }
}

TEST_F(NetworkInfoServiceTest, DevelopmentOverrideVariable)
{
    runner->answer(routeExe, QStringLiteral("0.0.0.0  0.0.0.0  192.168.88.1  192.168.88.20  25"));
    NetworkInfoService real({runner, interfaces, std::make_shared<SystemWifiGatewayQuery>(),
                             NetworkInfoService::RouteSource::windowsRouteTable},
                            clock);
    {
        EnvGuard overridden(SystemWifiGatewayQuery::overrideVariable, QByteArray("127.0.0.1"));
        EXPECT_EQ(runTask(real.discoverDeviceDefaultGateway()), foundGateway(QStringLiteral("127.0.0.1")));
        EXPECT_TRUE(runner->calls.isEmpty());
    }
    {
        EnvGuard overridden(SystemWifiGatewayQuery::overrideVariable, QByteArray("router.lan"));
        EXPECT_EQ(runTask(real.discoverDeviceDefaultGateway()), foundGateway(QStringLiteral("192.168.88.1")));
        EXPECT_EQ(runner->calls, QStringList{routeCall});
    }
}

TEST_F(NetworkInfoServiceTest, DeviceAddressRules)
{
    struct Case {
        const char *name;
        std::optional<QString> routePrint; // none: the route program fails
        std::optional<QString> ipconfig;   // none: ipconfig fails
        QList<InterfaceAddress> addresses;
        bool interfacesBroken;
        std::optional<QString> deviceIp;
    };
    const QString viaWifi = QStringLiteral("0.0.0.0  0.0.0.0  192.168.88.1  192.168.88.20  25");
    const QString viaPublicInterface = QStringLiteral("0.0.0.0  0.0.0.0  192.168.88.1  100.72.14.9  25");
    const QString ipconfigWifi = QStringLiteral("Default Gateway . . . : 192.168.88.1");
    const QList<InterfaceAddress> vpnOnly{{QStringLiteral("OpenVPN"), QStringLiteral("10.8.0.6"), true, false}};
    const QList<InterfaceAddress> noPrivate{{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), true, true},
                                            {QStringLiteral("Loopback"), QStringLiteral("10.255.255.254"), true, true},
                                            {QStringLiteral("Ethernet"), QStringLiteral("203.0.113.5"), true, false},
                                            {QStringLiteral("Ethernet"), QStringLiteral("fd00::5"), false, false}};
    const QList<Case> cases{
        {"the route's private interface address", viaWifi, std::nullopt, vpnOnly, false,
         QStringLiteral("192.168.88.20")},
        {"the route's address even without an interface list",
         viaWifi,
         std::nullopt,
         {},
         true,
         QStringLiteral("192.168.88.20")},
        {"public route address: the interface on the gateway's /24", viaPublicInterface, std::nullopt, windowsAddresses,
         false, QStringLiteral("192.168.88.20")},
        {"ipconfig route: the interface on the gateway's /24", std::nullopt, ipconfigWifi, windowsAddresses, false,
         QStringLiteral("192.168.88.20")},
        {"no route: the first private address", std::nullopt, std::nullopt, windowsAddresses, false,
         QStringLiteral("10.8.0.6")},
        {"nothing on the gateway's /24: the first private address", viaPublicInterface, std::nullopt, vpnOnly, false,
         QStringLiteral("10.8.0.6")},
        {"no private address", viaPublicInterface, std::nullopt, noPrivate, false, std::nullopt},
        {"interface list unreadable", std::nullopt, ipconfigWifi, windowsAddresses, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetworkInfoService fresh(platform(NetworkInfoService::RouteSource::windowsRouteTable), clock);
        if (c.routePrint) {
            runner->answer(routeExe, *c.routePrint);
        } else {
            runner->fail(routeExe);
        }
        if (c.ipconfig) {
            runner->answer(ipconfigExe, *c.ipconfig);
        } else {
            runner->fail(ipconfigExe);
        }
        interfaces->list = c.addresses;
        interfaces->broken = c.interfacesBroken;
        EXPECT_EQ(runTask(fresh.getDeviceIPv4Address()), c.deviceIp);
    }
}

TEST_F(NetworkInfoServiceTest, LinuxReadsProcNetRoute)
{
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        GTEST_SKIP() << "the fixture holds a little-endian machine's table";
    }
    interfaces->list = {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), true, true},
                        {QStringLiteral("wlan0"), QStringLiteral("192.168.88.20"), true, false},
                        {QStringLiteral("eth0"), QStringLiteral("192.168.0.10"), true, false},
                        {QStringLiteral("tun0"), QStringLiteral("10.8.0.6"), true, false}};
    NetworkInfoService onLinux(platform(NetworkInfoService::RouteSource::linuxProcNetRoute,
                                        QStringLiteral(TORNVALE_NETWORK_FIXTURES "/proc_net_route.txt")),
                               clock);
    const OrderedMap expected{{QStringLiteral("deviceIp"), QStringLiteral("192.168.0.10")},
                              {QStringLiteral("defaultGateway"), QStringLiteral("192.168.0.1")},
                              {QStringLiteral("gatewaySource"), NetworkInfoService::systemSourceText}};
    EXPECT_EQ(runTask(onLinux.getNetworkInfo()), expected);

    NetworkInfoService unreadable(
        platform(NetworkInfoService::RouteSource::linuxProcNetRoute, QStringLiteral("/nonexistent/route")), clock);
    EXPECT_EQ(runTask(unreadable.discoverDeviceDefaultGateway()), notFound);
    EXPECT_EQ(runTask(unreadable.getDeviceIPv4Address()), QStringLiteral("192.168.88.20"));
    EXPECT_TRUE(runner->calls.isEmpty());
}

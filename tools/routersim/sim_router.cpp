#include "sim_router.h"

#include "sim_queues.h"
#include "sim_script.h"
#include "sim_wireless.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
const QString writePolicy = QStringLiteral("write");
const QString readPolicy = QStringLiteral("read");

bool isWriteVerb(const QString &verb)
{
    return verb == QLatin1String("add") || verb == QLatin1String("set") || verb == QLatin1String("remove") ||
           verb == QLatin1String("enable") || verb == QLatin1String("disable");
}

// Whether the command word is of this menu or one below it.
bool isUnder(const QString &word, const QString &menu)
{
    return word.startsWith(menu) && (word.size() == menu.size() || word.at(menu.size()) == QLatin1Char('/'));
}

// Property names and values of the long menus below, in the order RouterOS prints them.
constexpr auto names = simPropertyNames;
constexpr auto values = simPropertyValues;
} // namespace

namespace sim_menus {
SimTableDefinition identity()
{
    return {QStringLiteral("/system/identity"), {QStringLiteral("name")}, {}, {}, true};
}

SimTableDefinition resource()
{
    return {QStringLiteral("/system/resource"),
            {QStringLiteral("uptime"), QStringLiteral("version"), QStringLiteral("build-time"),
             QStringLiteral("factory-software"), QStringLiteral("free-memory"), QStringLiteral("total-memory"),
             QStringLiteral("cpu"), QStringLiteral("cpu-count"), QStringLiteral("cpu-frequency"),
             QStringLiteral("cpu-load"), QStringLiteral("free-hdd-space"), QStringLiteral("total-hdd-space"),
             QStringLiteral("write-sect-since-reboot"), QStringLiteral("write-sect-total"),
             QStringLiteral("bad-blocks"), QStringLiteral("architecture-name"), QStringLiteral("board-name"),
             QStringLiteral("platform")},
            {},
            {},
            true};
}

SimTableDefinition routerboard()
{
    return {QStringLiteral("/system/routerboard"),
            {QStringLiteral("routerboard"), QStringLiteral("board-name"), QStringLiteral("model"),
             QStringLiteral("serial-number"), QStringLiteral("firmware-type"), QStringLiteral("factory-firmware"),
             QStringLiteral("current-firmware"), QStringLiteral("upgrade-firmware")},
            {QStringLiteral("routerboard")},
            {},
            true};
}

SimTableDefinition dhcpServers()
{
    // "authoritative", "bootp-support" and "use-radius" are choices, not booleans: "yes" on RouterOS 7 too.
    // RouterOS 7's further settings (conflict-detection, use-reconfigure, ...) show only once set.
    return {QStringLiteral("/ip/dhcp-server"),
            names({"name",
                   "interface",
                   "relay",
                   "lease-time",
                   "bootp-lease-time",
                   "address-pool",
                   "src-address",
                   "server-address",
                   "delay-threshold",
                   "authoritative",
                   "bootp-support",
                   "client-mac-limit",
                   "use-radius",
                   "lease-script",
                   "add-arp",
                   "always-broadcast",
                   "use-framed-as-classless",
                   "conflict-detection",
                   "insert-queue-before",
                   "parent-queue",
                   "address-lists",
                   "dhcp-option-set",
                   "invalid",
                   "dynamic",
                   "disabled",
                   "comment"}),
            names({"add-arp", "always-broadcast", "use-framed-as-classless", "conflict-detection", "invalid", "dynamic",
                   "disabled"}),
            // A server is added disabled, as RouterOS adds it (its export says "disabled=no" of every running one).
            values({{"address-pool", "static-only"},
                    {"authoritative", "yes"},
                    {"use-radius", "no"},
                    {"lease-script", ""},
                    {"invalid", "false"},
                    {"dynamic", "false"},
                    {"disabled", "true"}}),
            false};
}

SimTableDefinition pools()
{
    return {QStringLiteral("/ip/pool"), names({"name", "ranges", "next-pool", "comment"}), {}, {}, false};
}

SimTableDefinition dhcpLeases()
{
    return {QStringLiteral("/ip/dhcp-server/lease"),
            {QStringLiteral("address"),
             QStringLiteral("mac-address"),
             QStringLiteral("client-id"),
             QStringLiteral("address-lists"),
             QStringLiteral("server"),
             QStringLiteral("dhcp-option"),
             QStringLiteral("status"),
             QStringLiteral("expires-after"),
             QStringLiteral("last-seen"),
             QStringLiteral("active-address"),
             QStringLiteral("active-mac-address"),
             QStringLiteral("active-client-id"),
             QStringLiteral("active-server"),
             QStringLiteral("host-name"),
             QStringLiteral("radius"),
             QStringLiteral("dynamic"),
             QStringLiteral("blocked"),
             QStringLiteral("disabled"),
             QStringLiteral("comment"),
             QStringLiteral("block-access"),
             QStringLiteral("rate-limit"),
             QStringLiteral("lease-time"),
             QStringLiteral("always-broadcast"),
             QStringLiteral("insert-queue-before"),
             QStringLiteral("use-src-mac")},
            {QStringLiteral("radius"), QStringLiteral("dynamic"), QStringLiteral("blocked"), QStringLiteral("disabled"),
             QStringLiteral("block-access"), QStringLiteral("always-broadcast"), QStringLiteral("use-src-mac")},
            {{QStringLiteral("address-lists"), QString()},
             {QStringLiteral("server"), QStringLiteral("all")},
             {QStringLiteral("dhcp-option"), QString()},
             {QStringLiteral("status"), QStringLiteral("waiting")},
             {QStringLiteral("last-seen"), QStringLiteral("never")},
             {QStringLiteral("radius"), QStringLiteral("false")},
             {QStringLiteral("dynamic"), QStringLiteral("false")},
             {QStringLiteral("blocked"), QStringLiteral("false")},
             {QStringLiteral("disabled"), QStringLiteral("false")}},
            false};
}

SimTableDefinition arp()
{
    return {QStringLiteral("/ip/arp"),
            {QStringLiteral("address"), QStringLiteral("mac-address"), QStringLiteral("interface"),
             QStringLiteral("published"), QStringLiteral("invalid"), QStringLiteral("DHCP"), QStringLiteral("dynamic"),
             QStringLiteral("complete"), QStringLiteral("disabled"), QStringLiteral("comment")},
            {QStringLiteral("published"), QStringLiteral("invalid"), QStringLiteral("DHCP"), QStringLiteral("dynamic"),
             QStringLiteral("complete"), QStringLiteral("disabled")},
            {{QStringLiteral("published"), QStringLiteral("false")},
             {QStringLiteral("invalid"), QStringLiteral("false")},
             {QStringLiteral("DHCP"), QStringLiteral("false")},
             {QStringLiteral("dynamic"), QStringLiteral("false")},
             {QStringLiteral("complete"), QStringLiteral("true")},
             {QStringLiteral("disabled"), QStringLiteral("false")}},
            false};
}
SimTableDefinition wirelessRegistrations()
{
    // The legacy wireless package's table (RouterOS 6, and 7 on 802.11ac boards); it has no "ssid". A
    // signal strength reads "-62@HT20-7" over the API ("-62dBm@HT20-7" on the console); packets and bytes
    // are "tx,rx".
    return {QStringLiteral("/interface/wireless/registration-table"),
            names({"interface",
                   "radio-name",
                   "mac-address",
                   "ap",
                   "wds",
                   "bridge",
                   "rx-rate",
                   "tx-rate",
                   "packets",
                   "bytes",
                   "frames",
                   "frame-bytes",
                   "hw-frames",
                   "hw-frame-bytes",
                   "tx-frames-timed-out",
                   "uptime",
                   "last-activity",
                   "signal-strength",
                   "signal-to-noise",
                   "signal-strength-ch0",
                   "signal-strength-ch1",
                   "strength-at-rates",
                   "tx-ccq",
                   "p-throughput",
                   "distance",
                   "routeros-version",
                   "last-ip",
                   "802.1x-port-enabled",
                   "authentication-type",
                   "encryption",
                   "group-encryption",
                   "management-protection",
                   "wmm-enabled",
                   "tx-rate-set",
                   "comment"}),
            names({"ap", "wds", "bridge", "802.1x-port-enabled", "management-protection", "wmm-enabled"}),
            values({{"ap", "false"},
                    {"wds", "false"},
                    {"bridge", "false"},
                    {"802.1x-port-enabled", "true"},
                    {"management-protection", "false"},
                    {"wmm-enabled", "true"}}),
            false};
}

SimTableDefinition wirelessAccessList()
{
    return {
        QStringLiteral("/interface/wireless/access-list"),
        names({"interface", "mac-address", "signal-range", "allow-signal-out-of-range", "authentication", "forwarding",
               "ap-tx-limit", "client-tx-limit", "private-algo", "private-key", "private-pre-shared-key",
               "management-protection-key", "vlan-mode", "vlan-id", "time", "disabled", "comment"}),
        names({"authentication", "forwarding", "disabled"}),
        values({{"interface", "all"},
                {"signal-range", "-120..120"},
                {"allow-signal-out-of-range", "10s"},
                {"authentication", "true"},
                {"forwarding", "true"},
                {"ap-tx-limit", "0"},
                {"client-tx-limit", "0"},
                {"private-algo", "none"},
                {"private-key", ""},
                {"private-pre-shared-key", ""},
                {"management-protection-key", ""},
                {"vlan-mode", "default"},
                {"vlan-id", "1"},
                {"time", "0s-1d,sun,mon,tue,wed,thu,fri,sat"},
                {"disabled", "false"}}),
        false};
}

SimTableDefinition neighbours()
{
    // MNDP, CDP and LLDP neighbours. "discovered-by" is RouterOS 7's; "interface" names the port and, on 7,
    // its bridge ("ether3,bridge").
    return {QStringLiteral("/ip/neighbor"),
            names({"interface", "address", "address4", "address6", "mac-address", "identity", "platform", "version",
                   "unpack", "age", "uptime", "software-id", "board", "ipv6", "interface-name", "system-description",
                   "system-caps", "system-caps-enabled", "discovered-by"}),
            names({"ipv6"}),
            {},
            false};
}

SimTableDefinition hotspotActive()
{
    return {QStringLiteral("/ip/hotspot/active"),
            names({"server",
                   "user",
                   "domain",
                   "address",
                   "mac-address",
                   "login-by",
                   "uptime",
                   "session-time-left",
                   "idle-time",
                   "idle-timeout",
                   "keepalive-timeout",
                   "limit-bytes-in",
                   "limit-bytes-out",
                   "limit-bytes-total",
                   "bytes-in",
                   "bytes-out",
                   "packets-in",
                   "packets-out",
                   "radius",
                   "blocked",
                   "comment"}),
            names({"radius", "blocked"}), values({{"radius", "false"}, {"blocked", "false"}}), false};
}

SimTableDefinition pppActive()
{
    return {QStringLiteral("/ppp/active"),
            names({"name", "service", "caller-id", "encoding", "address", "uptime", "session-id", "limit-bytes-in",
                   "limit-bytes-out", "radius", "comment"}),
            names({"radius"}), values({{"radius", "false"}, {"limit-bytes-in", "0"}, {"limit-bytes-out", "0"}}), false};
}

SimTableDefinition ipv6Settings()
{
    return {
        QStringLiteral("/ipv6/settings"),
        names({"disable-ipv6", "forward", "accept-redirects", "accept-router-advertisements", "max-neighbor-entries"}),
        names({"disable-ipv6", "forward"}),
        {},
        true};
}

SimTableDefinition firewallRules(const char *path, bool filter)
{
    QStringList columns = names({"chain",
                                 "action",
                                 "src-address",
                                 "dst-address",
                                 "src-address-list",
                                 "dst-address-list",
                                 "src-mac-address",
                                 "protocol",
                                 "src-port",
                                 "dst-port",
                                 "in-interface",
                                 "out-interface",
                                 "in-interface-list",
                                 "out-interface-list",
                                 "jump-target",
                                 "log",
                                 "log-prefix",
                                 "bytes",
                                 "packets",
                                 "invalid",
                                 "dynamic",
                                 "disabled",
                                 "comment"});
    if (filter) {
        columns.insert(columns.indexOf(QStringLiteral("jump-target")), QStringLiteral("connection-state"));
    }
    return {QString::fromLatin1(path), columns, names({"log", "invalid", "dynamic", "disabled"}),
            values({{"action", "accept"},
                    {"log", "false"},
                    {"log-prefix", ""},
                    {"bytes", "0"},
                    {"packets", "0"},
                    {"invalid", "false"},
                    {"dynamic", "false"},
                    {"disabled", "false"}}),
            false};
}

SimTableDefinition kidControl()
{
    // A profile per child: the hours of each day it may use the Internet ("tur-" ones without rate-limit).
    return {QStringLiteral("/ip/kid-control"),
            names({"name", "mon", "tue", "wed", "thu", "fri", "sat", "sun", "tur-mon", "tur-tue", "tur-wed", "tur-thu",
                   "tur-fri", "tur-sat", "tur-sun", "rate-limit", "disabled", "comment"}),
            names({"disabled"}), values({{"disabled", "false"}}), false};
}

SimTableDefinition kidControlDevices()
{
    // A device, by MAC, of a profile ("user"); RouterOS takes its address from ARP and counts its traffic.
    return {simKidControlDevicesPath,
            names({"name", "user", "mac-address", "ip-address", "bytes-down", "bytes-up", "idle-time", "blocked",
                   "limited", "disabled", "dynamic", "comment"}),
            names({"blocked", "limited", "disabled", "dynamic"}),
            values({{"bytes-down", "0"},
                    {"bytes-up", "0"},
                    {"blocked", "false"},
                    {"limited", "false"},
                    {"disabled", "false"},
                    {"dynamic", "false"}}),
            false};
}

SimTableDefinition firewallConnections()
{
    // Read-only on a router ("orig" from the side that opened the connection); add works here, for seeding.
    return {simConnectionsPath,
            names({"protocol",
                   "src-address",
                   "dst-address",
                   "reply-src-address",
                   "reply-dst-address",
                   "tcp-state",
                   "timeout",
                   "orig-packets",
                   "orig-bytes",
                   "orig-fasttrack-packets",
                   "orig-fasttrack-bytes",
                   "repl-packets",
                   "repl-bytes",
                   "repl-fasttrack-packets",
                   "repl-fasttrack-bytes",
                   "connection-mark",
                   "assured",
                   "seen-reply",
                   "confirmed",
                   "dying",
                   "fasttrack",
                   "srcnat",
                   "dstnat",
                   "expected"}),
            names({"assured", "seen-reply", "confirmed", "dying", "fasttrack", "srcnat", "dstnat", "expected"}),
            {},
            false};
}

SimTableDefinition ipAddresses()
{
    return {QStringLiteral("/ip/address"),
            names({"address", "network", "interface", "actual-interface", "invalid", "dynamic", "disabled", "comment"}),
            names({"invalid", "dynamic", "disabled"}),
            values({{"invalid", "false"}, {"dynamic", "false"}, {"disabled", "false"}}),
            false};
}

SimTableDefinition dhcpNetworks()
{
    return {QStringLiteral("/ip/dhcp-server/network"),
            names({"address", "gateway", "netmask", "dns-server", "wins-server", "ntp-server", "caps-manager", "domain",
                   "next-server", "boot-file-name", "dhcp-option", "dhcp-option-set", "dns-none", "comment"}),
            names({"dns-none"}),
            {},
            false};
}
} // namespace sim_menus

SimRouter::SimRouter()
{
    addTable(sim_menus::identity()).insert({{QStringLiteral("name"), QStringLiteral("MikroTik")}});
    addTable(sim_menus::resource());
    addTable(sim_menus::routerboard());
    addTable(sim_menus::dhcpLeases());
    addTable(sim_menus::arp());
    addTable(sim_menus::wirelessRegistrations());
    addTable(sim_menus::wirelessAccessList());
    addTable(sim_menus::neighbours());
    addTable(sim_menus::hotspotActive());
    addTable(sim_menus::pppActive());
    addTable(sim_menus::firewallRules("/ip/firewall/raw"));
    addTable(sim_menus::firewallRules("/ipv6/firewall/raw"));
    addTable(sim_menus::firewallRules("/ip/firewall/filter", true));
    addTable(sim_menus::ipv6Settings())
        .insert({{QStringLiteral("disable-ipv6"), QStringLiteral("false")},
                 {QStringLiteral("forward"), QStringLiteral("true")},
                 {QStringLiteral("accept-redirects"), QStringLiteral("yes-if-forwarding-disabled")},
                 {QStringLiteral("accept-router-advertisements"), QStringLiteral("yes-if-forwarding-disabled")},
                 {QStringLiteral("max-neighbor-entries"), QStringLiteral("8192")}});
    addTable(sim_menus::kidControl());
    addTable(sim_menus::kidControlDevices());
    addTable(sim_menus::firewallConnections());

    addSimDhcpServer(*this);
    addSimQueues(*this);
    addSimAccounting(*this);
    addSimBanMenus(*this);
    addSimWirelessMenus(*this);
    addSimScripts(*this);
}

SimRouter::~SimRouter() = default;

void SimRouter::addAccount(SimAccount account)
{
    for (SimAccount &existing : _accounts) {
        if (existing.name == account.name) {
            existing = std::move(account);
            return;
        }
    }
    _accounts.append(std::move(account));
}

const SimAccount *SimRouter::account(const QString &name) const
{
    for (const SimAccount &existing : _accounts) {
        if (existing.name == name) {
            return &existing;
        }
    }
    return nullptr;
}

SimTable &SimRouter::addTable(SimTableDefinition definition)
{
    followBoolStyle();
    const QString path = definition.path;
    auto &slot = _tables[path];
    slot = std::make_unique<SimTable>(std::move(definition), &_options.boolStyle);
    return *slot;
}

void SimRouter::followBoolStyle()
{
    if (_tablesStyle == _options.boolStyle) {
        return;
    }
    _tablesStyle = _options.boolStyle;
    for (auto &[path, menu] : _tables) {
        menu->restyleBooleans();
    }
}

SimTable *SimRouter::table(const QString &path)
{
    followBoolStyle();
    const auto found = _tables.find(path);
    return found == _tables.end() ? nullptr : found->second.get();
}

const SimTable *SimRouter::table(const QString &path) const
{
    const auto found = _tables.find(path);
    return found == _tables.end() ? nullptr : found->second.get();
}

void SimRouter::addCommand(const QString &command, QString policy, SimCommandHandler handler)
{
    _commands.insert(command, Special{std::move(policy), std::move(handler)});
}

void SimRouter::setCommandTrap(const QString &prefix, const QString &message)
{
    _commandTraps.removeIf([&prefix](const auto &entry) { return entry.first == prefix; });
    if (!message.isEmpty()) {
        _commandTraps.append({prefix, message});
    }
}

void SimRouter::execute(const SimCommand &command, SimSession &session, SimReply &reply)
{
    try {
        if (command.word == QLatin1String("/login")) {
            login(command, session, reply);
            return;
        }
        if (!session.loggedIn()) {
            throw SimTrap(simNotLoggedInMessage);
        }
        dispatch(command, session, reply);
    } catch (const SimTrap &trap) {
        reply.trap(trap.message(), trap.category());
        reply.done();
    }
}

void SimRouter::login(const SimCommand &command, SimSession &session, SimReply &reply)
{
    const QString name = command.attribute(QStringLiteral("name")).value_or(QString());
    const SimAccount *user = account(name);
    bool accepted = false;
    if (_options.legacyLogin) {
        const auto response = command.attribute(QStringLiteral("response"));
        if (!response) {
            // Before 6.43 the router first answered with a challenge; the password then went as an MD5
            // response ("00" + md5(0 + password + challenge)).
            QByteArray challenge(16, Qt::Uninitialized);
            for (char &byte : challenge) {
                byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
            }
            session.challenge = challenge;
            reply.doneWithRet(challenge.toHex());
            return;
        }
        if (user && !session.challenge.isEmpty()) {
            QCryptographicHash md5(QCryptographicHash::Md5);
            md5.addData(QByteArray(1, '\0'));
            md5.addData(user->password.toUtf8());
            md5.addData(session.challenge);
            accepted = *response == QStringLiteral("00") + QString::fromLatin1(md5.result().toHex());
        }
    } else {
        const QString password = command.attribute(QStringLiteral("password")).value_or(QString());
        accepted = user && user->password == password;
    }
    if (!accepted) {
        throw SimTrap(simInvalidLoginMessage);
    }
    if (!user->allows(QStringLiteral("api"))) {
        throw SimTrap(simNoPermissionMessage);
    }
    session.user = user->name;
    session.challenge.clear();
    reply.done();
}

void SimRouter::requirePolicy(const SimSession &session, const QString &policy) const
{
    if (policy.isEmpty()) {
        return;
    }
    if (session.scriptPolicies) {
        if (!session.scriptPolicies->contains(policy)) {
            throw SimTrap(simNoPermissionMessage);
        }
        return;
    }
    const SimAccount *user = account(session.user);
    if (!user || !user->allows(policy)) {
        throw SimTrap(simNoPermissionMessage);
    }
}

void SimRouter::refuseUnserved(const QString &word) const
{
    static const QString wirelessMenu = QStringLiteral("/interface/wireless");
    if (!_options.wireless && isUnder(word, wirelessMenu)) {
        throw SimTrap(simNoWirelessMessage);
    }
    if (!_options.ipAccounting && isUnder(word, simAccountingPath)) {
        throw SimTrap(simNoAccountingMessage);
    }
    static const QString ipv6Menu = QStringLiteral("/ipv6");
    if (!_options.ipv6 && isUnder(word, ipv6Menu)) {
        throw SimTrap(simNoIpv6Message);
    }
    for (const auto &[prefix, message] : _commandTraps) {
        if (word.startsWith(prefix)) {
            throw SimTrap(message);
        }
    }
}

void SimRouter::dispatch(const SimCommand &command, SimSession &session, SimReply &reply)
{
    refuseUnserved(command.word);
    if (const auto special = _commands.constFind(command.word); special != _commands.cend()) {
        requirePolicy(session, special->policy);
        SimRequest request{command, reply, *this, session};
        special->handler(request);
        return;
    }
    if (SimTable *menu = table(command.menu)) {
        const QString &verb = command.verb;
        requirePolicy(session, isWriteVerb(verb) ? writePolicy : readPolicy);
        if (verb == QLatin1String("print") || verb == QLatin1String("getall")) {
            menu->print(command, reply, _options.emptyReplies);
        } else if (verb == QLatin1String("add")) {
            menu->add(command, reply);
        } else if (verb == QLatin1String("set")) {
            menu->set(command, reply);
        } else if (verb == QLatin1String("remove")) {
            menu->remove(command, reply);
        } else if (verb == QLatin1String("enable") || verb == QLatin1String("disable")) {
            menu->setDisabled(command, reply, verb == QLatin1String("disable"));
        } else {
            throw SimTrap(QStringLiteral("no such command"));
        }
        return;
    }
    if (command.word == QLatin1String("/cancel")) {
        // Nothing runs in the background, so there is nothing to interrupt.
        reply.done();
        return;
    }
    if (command.word == QLatin1String("/quit")) {
        reply.fatal(QStringLiteral("session terminated on request"));
        return;
    }
    throw SimTrap(QStringLiteral("no such command prefix"));
}

// The simulated wireless menus and scripts.
#include "core/app_error.h"
#include "manual_clock.h"
#include "router_simulator.h"
#include "routersim_wire_client.h"
#include "run_task.h"
#include "sim_scenario.h"

#include <gtest/gtest.h>

namespace {
using Sentences = QList<QStringList>;

QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *word : list) {
        result.append(QString::fromUtf8(word));
    }
    return result;
}

SimRow row(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    SimRow result;
    for (const auto &[name, value] : pairs) {
        result.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    }
    return result;
}

const QStringList done{QStringLiteral("!done")};

Sentences trapped(const QString &message)
{
    return {{QStringLiteral("!trap"), QStringLiteral("=message=") + message}, done};
}

const QString interfacesPath = QStringLiteral("/interface/wireless");
const QString profilesPath = QStringLiteral("/interface/wireless/security-profiles");
const QString registrationsPath = QStringLiteral("/interface/wireless/registration-table");

// Seventeen Persian letters: 34 bytes in UTF-8, over an SSID's 32.
const QString persian17 = QStringLiteral("سلامسلامسلامسلامس");
const QString persian16 = persian17.left(16);

// A router with the radios of an office: wlan1 on the default profile (it names none), wlan2 on "office", the virtual
// AP wlan-guest on wlan1 with "guest", and wlan3, disabled; each enabled one has clients. Accounts: admin (full),
// writer (read, write, test: no policy right) and viewer (read).
struct WirelessRouter {
    static inline const QString adminPassword = QStringLiteral("admin-pw");
    ManualClock clock; // outlives the simulator
    RouterSimulator sim;

    WirelessRouter()
    {
        sim.setClock(clock);
        SimRouter &router = sim.router();
        router.addAccount({QStringLiteral("admin"), adminPassword,
                           words({"local", "ftp", "reboot", "read", "write", "policy", "test", "password", "sniff",
                                  "sensitive", "api", "romon"})});
        router.addAccount(
            {QStringLiteral("writer"), QStringLiteral("writer-pw"), words({"read", "write", "test", "api"})});
        router.addAccount({QStringLiteral("viewer"), QStringLiteral("viewer-pw"), words({"read", "api"})});
        table(profilesPath)
            .insert(row({{"name", "office"}, {"mode", "dynamic-keys"}, {"wpa2-pre-shared-key", "office-key-1"}}));
        table(profilesPath)
            .insert(row({{"name", "guest"}, {"mode", "dynamic-keys"}, {"wpa2-pre-shared-key", "guest-key-1"}}));
        SimTable &interfaces = table(interfacesPath);
        interfaces.insert(row({{"name", "wlan1"},
                               {"ssid", "Office"},
                               {"band", "2ghz-b/g/n"},
                               {"hide-ssid", "no"},
                               {"running", "yes"},
                               {"disabled", "no"}}));
        interfaces.insert(row({{"name", "wlan2"},
                               {"ssid", "Office-5G"},
                               {"band", "5ghz-a/n/ac"},
                               {"security-profile", "office"},
                               {"running", "yes"},
                               {"disabled", "no"}}));
        interfaces.insert(row({{"name", "wlan-guest"},
                               {"ssid", "Guest"},
                               {"security-profile", "guest"},
                               {"master-interface", "wlan1"},
                               {"running", "yes"},
                               {"disabled", "no"}}));
        interfaces.insert(row({{"name", "wlan3"},
                               {"ssid", "Spare"},
                               {"security-profile", "default"},
                               {"running", "no"},
                               {"disabled", "yes"}}));
        SimTable &registrations = table(registrationsPath);
        for (const auto &[interface, mac] : {std::pair{"wlan1", "F0:18:98:00:00:01"},
                                             {"wlan1", "F0:18:98:00:00:02"},
                                             {"wlan2", "F0:18:98:00:00:03"},
                                             {"wlan-guest", "F0:18:98:00:00:04"}}) {
            registrations.insert(row({{"interface", interface},
                                      {"mac-address", mac},
                                      {"packets", "410,220"},
                                      {"bytes", "501200,18040"},
                                      {"uptime", "2h4m"}}));
        }
        sim.listen();
    }

    SimTable &table(const QString &path) { return *sim.router().table(path); }

    std::unique_ptr<WireClient> loggedIn(const QString &user = QStringLiteral("admin"),
                                         const QString &password = adminPassword)
    {
        auto wire = std::make_unique<WireClient>(sim.port());
        EXPECT_TRUE(wire->login(user, password));
        return wire;
    }

    // A property's bytes on the item named `name`; "(absent)" when there is none.
    QByteArray bytes(const QString &path, const char *name, const char *property)
    {
        const SimItem *item = table(path).itemNamed(name);
        const QByteArray *value = item ? item->find(property) : nullptr;
        return value ? *value : QByteArray("(absent)");
    }
};

// Where each registration is: its id, uptime and byte counters, by MAC.
QHash<QByteArray, QByteArray> registrationStates(const SimTable &registrations)
{
    QHash<QByteArray, QByteArray> states;
    for (const SimItem &registration : registrations.items()) {
        states.insert(*registration.find("mac-address"), simIdText(registration.id) + ' ' +
                                                             *registration.find("uptime") + ' ' +
                                                             *registration.find("bytes"));
    }
    return states;
}
} // namespace

TEST(RouterSimWireless, SettingsAreCheckedAsRouterOsChecksThem)
{
    WirelessRouter router;
    auto wire = router.loggedIn();
    auto set = [&wire](const QString &menu, const QString &id, const QString &attribute) {
        return wire->talk({menu + QStringLiteral("/set"), QStringLiteral("=.id=") + id, attribute});
    };
    struct Case {
        QString menu;
        QString attribute;
        QString refusal; // empty: accepted
    };
    const QString ssidTooLong = QStringLiteral("invalid value of ssid, must be at most 32 bytes long");
    const QString keyLength =
        QStringLiteral("invalid value of wpa2-pre-shared-key, must be empty or 8 to 64 bytes long");
    const Case cases[] = {
        {interfacesPath, QStringLiteral("=hide-ssid=maybe"),
         QStringLiteral("invalid value of hide-ssid, must be either yes or no")},
        {interfacesPath, QStringLiteral("=ssid=") + persian17, ssidTooLong},
        {interfacesPath, QStringLiteral("=ssid=") + QString(33, QLatin1Char('x')), ssidTooLong},
        {interfacesPath, QStringLiteral("=ssid=") + persian16, {}},
        {interfacesPath, QStringLiteral("=security-profile=nowhere"),
         QStringLiteral("input does not match any value of security-profile")},
        {interfacesPath, QStringLiteral("=master-interface=wlan9"),
         QStringLiteral("input does not match any value of master-interface")},
        {interfacesPath, QStringLiteral("=running=no"), QStringLiteral("unknown parameter running")},
        {interfacesPath, QStringLiteral("=name=wlan2"),
         QStringLiteral("failure: already have interface with such name")},
        {profilesPath, QStringLiteral("=wpa2-pre-shared-key=1234567"), keyLength},
        {profilesPath, QStringLiteral("=wpa2-pre-shared-key=") + QString(65, QLatin1Char('k')), keyLength},
        {profilesPath, QStringLiteral("=wpa-pre-shared-key=short"),
         QStringLiteral("invalid value of wpa-pre-shared-key, must be empty or 8 to 64 bytes long")},
        {profilesPath, QStringLiteral("=wpa2-pre-shared-key=12345678"), {}},
        {profilesPath, QStringLiteral("=wpa2-pre-shared-key=") + QString(64, QLatin1Char('f')), {}},
        {profilesPath, QStringLiteral("=wpa2-pre-shared-key="), {}},
        {profilesPath, QStringLiteral("=default=no"), QStringLiteral("unknown parameter default")},
        {profilesPath, QStringLiteral("=name=office"), QStringLiteral("failure: item with such name already exists")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attribute.toStdString());
        const QList<SimItem> interfaces = router.table(interfacesPath).items();
        const QList<SimItem> profiles = router.table(profilesPath).items();
        const int restarts = router.sim.router().wirelessRestarts();
        const Sentences reply = set(c.menu, QStringLiteral("*1"), c.attribute);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(reply, Sentences{done});
            continue;
        }
        EXPECT_EQ(reply, trapped(c.refusal));
        EXPECT_EQ(router.table(interfacesPath).items().size(), interfaces.size());
        for (qsizetype at = 0; at < interfaces.size(); ++at) {
            EXPECT_EQ(router.table(interfacesPath).items().at(at).properties, interfaces.at(at).properties);
        }
        for (qsizetype at = 0; at < profiles.size(); ++at) {
            EXPECT_EQ(router.table(profilesPath).items().at(at).properties, profiles.at(at).properties);
        }
        EXPECT_EQ(router.sim.router().wirelessRestarts(), restarts);
    }
    EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), persian16.toUtf8());

    // The default profile is built in: the router always has it.
    EXPECT_EQ(
        wire->talk(words({"/interface/wireless/security-profiles/print", "?default=true", "=.proplist=name,mode"})),
        (Sentences{words({"!re", "=name=default", "=mode=none"}), done}));
    EXPECT_EQ(wire->talk(words({"/interface/wireless/security-profiles/remove", "=numbers=default"})),
              trapped(QStringLiteral("failure: the default security profile cannot be removed")));
    EXPECT_EQ(wire->talk(words({"/interface/wireless/security-profiles/remove", "=numbers=guest"})), Sentences{done});
}

TEST(RouterSimWireless, ARestartReassociatesTheClientsOfTheRestartedInterfacesOnly)
{
    const QByteArray wlan1a = "F0:18:98:00:00:01", wlan1b = "F0:18:98:00:00:02", wlan2 = "F0:18:98:00:00:03",
                     guest = "F0:18:98:00:00:04";
    struct Case {
        QStringList command;
        QList<QByteArray> reassociated;
        QList<QByteArray> gone;
        int restarts;
    };
    const Case cases[] = {
        {words({"/interface/wireless/set", "=numbers=wlan2", "=ssid=Office-5G-new"}), {wlan2}, {}, 1},
        // A master restarts with its virtual APs.
        {words({"/interface/wireless/set", "=numbers=wlan1", "=frequency=2437"}), {wlan1a, wlan1b, guest}, {}, 2},
        {words({"/interface/wireless/set", "=numbers=wlan-guest", "=hide-ssid=yes"}), {guest}, {}, 1},
        // What is no radio setting, or no change at all, restarts nothing; nor does a disabled interface.
        {words({"/interface/wireless/set", "=numbers=wlan1", "=comment=lobby"}), {}, {}, 0},
        {words({"/interface/wireless/set", "=numbers=wlan1", "=ssid=Office"}), {}, {}, 0},
        {words({"/interface/wireless/set", "=numbers=wlan3", "=ssid=Spare-2"}), {}, {}, 0},
        // A profile's key restarts the enabled interfaces using it; wlan1 names none, so uses the default one.
        {words({"/interface/wireless/security-profiles/set", "=numbers=office", "=wpa2-pre-shared-key=office-key-2"}),
         {wlan2},
         {},
         1},
        {words({"/interface/wireless/security-profiles/set", "=numbers=default", "=wpa2-pre-shared-key=default-key-2"}),
         {wlan1a, wlan1b, guest},
         {},
         2},
        {words({"/interface/wireless/security-profiles/set", "=numbers=guest", "=comment=visitors"}), {}, {}, 0},
        // Down, an interface has no clients left.
        {words({"/interface/wireless/disable", "=numbers=wlan2"}), {}, {wlan2}, 1},
        {words({"/interface/wireless/set", "=numbers=wlan1", "=disabled=yes"}), {}, {wlan1a, wlan1b, guest}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
        WirelessRouter router;
        auto wire = router.loggedIn();
        const auto before = registrationStates(router.table(registrationsPath));
        EXPECT_EQ(wire->talk(c.command), Sentences{done});
        const auto after = registrationStates(router.table(registrationsPath));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            if (c.gone.contains(it.key())) {
                EXPECT_FALSE(after.contains(it.key()));
            } else if (c.reassociated.contains(it.key())) {
                const QByteArray now = after.value(it.key());
                EXPECT_NE(now.split(' ').value(0), it.value().split(' ').value(0));
                EXPECT_TRUE(now.endsWith(" 0s 0,0")) << now.toStdString();
            } else {
                EXPECT_EQ(after.value(it.key()), it.value());
            }
        }
        EXPECT_EQ(router.sim.router().wirelessRestarts(), c.restarts);
    }

    // A rename carries over to the clients and the virtual APs, and restarts nothing.
    WirelessRouter router;
    auto wire = router.loggedIn();
    EXPECT_EQ(wire->talk(words({"/interface/wireless/set", "=numbers=wlan1", "=name=wlan-office"})), Sentences{done});
    EXPECT_EQ(router.bytes(interfacesPath, "wlan-guest", "master-interface"), "wlan-office");
    EXPECT_EQ(router.table(registrationsPath).items().at(0).properties.at(0).second, "wlan-office");
    EXPECT_EQ(router.sim.router().wirelessRestarts(), 0);
}

TEST(RouterSimWireless, BuiltInScenariosHaveTheirRadiosAndEveryClientIsOnOne)
{
    struct Case {
        const char *name;
        QStringList interfaces; // "name mode ssid security-profile master-interface running"
        QStringList profiles;   // "name mode authentication-types default"
    };
    const Case cases[] = {
        {"demo-network",
         words({"wlan1 ap-bridge Office-WiFi default - true", "wlan2 ap-bridge Office-WiFi-5G default - true",
                "wlan-guest ap-bridge Office-Guest guest wlan1 true"}),
         words({"default dynamic-keys wpa2-psk true", "guest dynamic-keys wpa2-psk false"})},
        {"home-ap", words({"wlan1 ap-bridge Home-WiFi default - true"}), words({"default dynamic-keys wpa2-psk true"})},
        {"outdoor-lhg5", words({"wlan1 station Tower-Sector-2 default - yes"}),
         words({"default dynamic-keys wpa2-psk yes"})},
        {"virtual-chr", {}, words({"default none  true"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimRouter router;
        loadSimScenarioFile(router, QString::fromUtf8(c.name));
        QStringList interfaces;
        QSet<QByteArray> names;
        for (const SimItem &interface : router.table(interfacesPath)->items()) {
            QStringList fields;
            for (const char *property : {"name", "mode", "ssid", "security-profile", "master-interface", "running"}) {
                const QByteArray *value = interface.find(property);
                fields.append(value ? QString::fromUtf8(*value) : QStringLiteral("-"));
            }
            interfaces.append(fields.join(QLatin1Char(' ')));
            names.insert(*interface.find("name"));
        }
        EXPECT_EQ(interfaces, c.interfaces);
        QStringList profiles;
        for (const SimItem &profile : router.table(profilesPath)->items()) {
            profiles.append(QString::fromUtf8(*profile.find("name") + ' ' + *profile.find("mode") + ' ' +
                                              *profile.find("authentication-types") + ' ' + *profile.find("default")));
            if (*profile.find("mode") == "dynamic-keys") {
                EXPECT_GE(profile.find("wpa2-pre-shared-key")->size(), 8);
            }
        }
        EXPECT_EQ(profiles, c.profiles);
        for (const SimItem &registration : router.table(registrationsPath)->items()) {
            EXPECT_TRUE(names.contains(*registration.find("interface"))) << registration.find("interface")->data();
        }
    }

    // A scenario that lists the profiles lists the default one too.
    SimRouter router;
    EXPECT_THROW(loadSimScenario(router, R"({"tables": {"/interface/wireless/security-profiles": [{"name": "x"}]}})",
                                 QStringLiteral("profiles.json")),
                 AppError);
}

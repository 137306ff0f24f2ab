// The simulated wireless menus and scripts.
#include "core/app_error.h"
#include "manual_clock.h"
#include "router_simulator.h"
#include "routersim_wire_client.h"
#include "run_task.h"
#include "sim_scenario.h"

#include <QProcess>
#include <QRegularExpression>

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
const QString scriptsPath = QStringLiteral("/system/script");
const QString noPermission = QStringLiteral("not enough permissions (9)");

// Seventeen Persian letters: 34 bytes in UTF-8, over an SSID's 32.
const QString persian17 = QStringLiteral("سلامسلامسلامسلامس");
const QString persian16 = persian17.left(16);

// The statement that changes wlan1's SSID to `value` (a value as the console writes it).
QString ssidStatement(const QString &value)
{
    return QStringLiteral("/interface wireless set [find name=\"wlan1\"] ssid=") + value;
}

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

    bool hasScript(const char *name) { return table(scriptsPath).itemNamed(name) != nullptr; }
};

// Adds a script over the API and returns its id ("*1"); empty when refused.
QString addScript(WireClient &wire, const QString &name, const QString &source, const QStringList &more = {})
{
    const Sentences reply = wire.talk(QStringList{QStringLiteral("/system/script/add"), QStringLiteral("=name=") + name,
                                                  QStringLiteral("=source=") + source} +
                                      more);
    return reply.size() == 1 && reply[0].value(0) == QLatin1String("!done") ? reply[0].value(1).mid(5) : QString();
}

Sentences runScript(WireClient &wire, const QString &id)
{
    return wire.talk({QStringLiteral("/system/script/run"), QStringLiteral("=.id=") + id});
}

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

    // A scenario that lists the profiles lists the default one too; it may put the API client on the Wi-Fi.
    SimRouter router;
    EXPECT_THROW(loadSimScenario(router, R"({"tables": {"/interface/wireless/security-profiles": [{"name": "x"}]}})",
                                 QStringLiteral("profiles.json")),
                 AppError);
    SimRouter overWifi;
    loadSimScenario(overWifi, R"({"options": {"apiOverWireless": true}})", QStringLiteral("wifi.json"));
    EXPECT_TRUE(overWifi.options().apiOverWireless);
}

TEST(RouterSimScript, StringsReadAsRouterOsReadsThemAndAnyMistakeRunsNothing)
{
    WirelessRouter router;
    auto wire = router.loggedIn();
    struct Case {
        const char *literal; // as written in the source
        QByteArray bytes;    // what wlan1's SSID becomes; empty for a syntax error
        int errorAt = -1;    // else where the error is, from the literal's first byte
    };
    const Case cases[] = {
        {R"("say \"hi\"")", "say \"hi\""},
        {R"("back\\slash")", "back\\slash"},
        {R"("\$HOME")", "$HOME"},
        {R"("why\?")", "why?"},
        {R"("two\_words")", "two words"},
        {R"("\n\r\t\a\b\f\v")", "\n\r\t\a\b\f\v"},
        {R"("\41\42\7E")", "AB~"},
        {R"("\D8\B3\D9\84\D8\A7\D9\85")", "سلام"},
        {R"("\FF\00\80")", QByteArray("\xFF\x00\x80", 3)},
        {"\"سلام Wi-Fi\"", "سلام Wi-Fi"},
        {"Office-2.4_GHz:1,2/3", "Office-2.4_GHz:1,2/3"},
        {R"("")", ""},
        // Escapes RouterOS does not know, hexadecimal digits in lower case or one only, a variable, raw control
        // characters, a string that never ends.
        {R"("\x41")", {}, 1},
        {R"("\q")", {}, 1},
        {R"("\4a")", {}, 1},
        {R"("\4")", {}, 1},
        {R"("a$name")", {}, 2},
        {"\"tab\there\"", {}, 4},
        {"\"del\x7F\"", {}, 4},
        {R"("unterminated)", {}, 0},
        {R"("ends in \)", {}, 9},
        {R"(bare"quote)", {}, 4},
        {R"(two words)", {}, 9},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.literal);
        router.table(interfacesPath).setProperty(1, QStringLiteral("ssid"), QStringLiteral("Office"));
        router.table(interfacesPath).setProperty(1, QStringLiteral("hide-ssid"), QStringLiteral("no"));
        // A first statement that would run, so a refusal shows that nothing ran at all.
        const QString statement = ssidStatement(QString::fromUtf8(c.literal));
        const QString id =
            addScript(*wire, QStringLiteral("case-%1").arg(++number),
                      QStringLiteral("/interface wireless set [find name=\"wlan1\"] hide-ssid=yes\n") + statement);
        ASSERT_FALSE(id.isEmpty());
        const Sentences reply = runScript(*wire, id);
        const bool valid = c.errorAt < 0;
        EXPECT_EQ(router.bytes(scriptsPath, qPrintable(QStringLiteral("case-%1").arg(number)), "invalid"),
                  valid ? "false" : "true");
        if (valid) {
            EXPECT_EQ(reply, Sentences{done});
            EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), c.bytes);
            EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "hide-ssid"), "true");
        } else {
            const int column = static_cast<int>(ssidStatement({}).toUtf8().size()) + c.errorAt + 1;
            EXPECT_EQ(reply, trapped(QStringLiteral("syntax error (line 2 column %1)").arg(column)));
            EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), "Office");
            EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "hide-ssid"), "false");
        }
    }
}

TEST(RouterSimScript, ARunChangesTheKeyAndTheNetworkAndRemovesItself)
{
    WirelessRouter router;
    auto wire = router.loggedIn();
    // As the application writes it: Windows line ends, a comment, a Persian SSID in UTF-8.
    const QString source = QStringLiteral(
        "# Tornvale: new Wi-Fi settings\r\n"
        "/interface wireless security-profiles set [find name=\"default\"] wpa2-pre-shared-key=\"کلید-تازه-۱۴۰۴\" "
        "wpa-pre-shared-key=\"کلید-تازه-۱۴۰۴\"\r\n"
        "\r\n"
        "/interface wireless set [find name=\"wlan1\"] ssid=\"دفتر \\\"مرکزی\\\"\" hide-ssid=yes\r\n"
        "/system script remove [find name=\"_tornvale_wifi_update\"]\r\n");
    ASSERT_EQ(addScript(*wire, QStringLiteral("_tornvale_wifi_update"), source), QStringLiteral("*1"));
    EXPECT_EQ(wire->talk(words({"/system/script/print", "?name=_tornvale_wifi_update", "=.proplist=.id,name"})),
              (Sentences{words({"!re", "=.id=*1", "=name=_tornvale_wifi_update"}), done}));
    const auto before = registrationStates(router.table(registrationsPath));

    EXPECT_EQ(wire->talk(words({"/system/script/run", "=number=0"})), Sentences{done});
    EXPECT_EQ(router.bytes(profilesPath, "default", "wpa2-pre-shared-key"), "کلید-تازه-۱۴۰۴");
    EXPECT_EQ(router.bytes(profilesPath, "default", "wpa-pre-shared-key"), "کلید-تازه-۱۴۰۴");
    EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), "دفتر \"مرکزی\"");
    EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "hide-ssid"), "true");
    EXPECT_FALSE(router.hasScript("_tornvale_wifi_update"));
    // wlan1 restarted for the key and again for its SSID, its virtual AP with it each time; wlan2 uses another
    // profile and wlan3 is disabled.
    EXPECT_EQ(router.sim.router().wirelessRestarts(), 4);
    const auto after = registrationStates(router.table(registrationsPath));
    EXPECT_EQ(after.value("F0:18:98:00:00:03"), before.value("F0:18:98:00:00:03"));
    EXPECT_TRUE(after.value("F0:18:98:00:00:01").endsWith(" 0s 0,0"));
}

TEST(RouterSimScript, AFailingStatementStopsTheRunAndKeepsWhatWentBefore)
{
    struct Case {
        QString statement;
        QString refusal; // empty: the run goes through
    };
    const Case cases[] = {
        {QStringLiteral("/interface wireless set [find name=\"wlan1\"] hide-ssid=maybe"),
         QStringLiteral("invalid value of hide-ssid, must be either yes or no")},
        {QStringLiteral("/interface wireless set [find name=\"wlan1\"] colour=red"),
         QStringLiteral("unknown parameter colour")},
        {ssidStatement(QLatin1Char('"') + persian17 + QLatin1Char('"')),
         QStringLiteral("invalid value of ssid, must be at most 32 bytes long")},
        {QStringLiteral("/interface/wireless/security-profiles set [find where name=\"office\"] "
                        "wpa2-pre-shared-key=\"short\""),
         QStringLiteral("invalid value of wpa2-pre-shared-key, must be empty or 8 to 64 bytes long")},
        {QStringLiteral("/interface wireless set [find name=\"wlan2\"] security-profile=nowhere"),
         QStringLiteral("input does not match any value of security-profile")},
        {QStringLiteral("/ip nowhere set [find name=\"x\"] comment=y"), QStringLiteral("no such command prefix")},
        // A find that selects nothing changes nothing, and the run goes on.
        {ssidStatement(QStringLiteral("Elsewhere")).replace(QLatin1String("wlan1"), QLatin1String("wlan9")), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        WirelessRouter router;
        auto wire = router.loggedIn();
        const QString id =
            addScript(*wire, QStringLiteral("update"),
                      QStringLiteral("/interface wireless security-profiles set [find name=\"default\"] "
                                     "wpa2-pre-shared-key=\"First-Key-1\"\n") +
                          c.statement + QStringLiteral("\n/system script remove [find name=\"update\"]\n"));
        const Sentences reply = runScript(*wire, id);
        EXPECT_EQ(router.bytes(profilesPath, "default", "wpa2-pre-shared-key"), "First-Key-1");
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(reply, Sentences{done});
            EXPECT_FALSE(router.hasScript("update"));
            continue;
        }
        EXPECT_EQ(reply, trapped(c.refusal));
        EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), "Office");
        EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "hide-ssid"), "false");
        EXPECT_EQ(router.bytes(profilesPath, "office", "wpa2-pre-shared-key"), "office-key-1");
        // The script never reached its last line: it is still there, counted as run once.
        EXPECT_EQ(router.bytes(scriptsPath, "update", "run-count"), "1");
        EXPECT_EQ(router.bytes(scriptsPath, "update", "last-started"), "2026-01-01 12:00:00");
    }
}

TEST(RouterSimScript, APolicyTheUserLacksCannotBeGivenToAScriptNorRunByIt)
{
    WirelessRouter router;
    auto admin = router.loggedIn();
    auto writer = router.loggedIn(QStringLiteral("writer"), QStringLiteral("writer-pw"));
    auto viewer = router.loggedIn(QStringLiteral("viewer"), QStringLiteral("viewer-pw"));
    const QString setSsid = ssidStatement(QStringLiteral("Changed"));

    // At add: the policy right is the writer's to lack, and the refusal says which policy.
    const Sentences refused =
        writer->talk(words({"/system/script/add", "=name=mine", "=policy=read,write,policy,test", "=source=/quit"}));
    ASSERT_EQ(refused.size(), 2);
    EXPECT_TRUE(refused[0].value(1).contains(QLatin1String("not enough permissions")))
        << refused[0].value(1).toStdString();
    EXPECT_TRUE(refused[0].value(1).contains(QLatin1String("\"policy\""))) << refused[0].value(1).toStdString();
    EXPECT_FALSE(router.hasScript("mine"));
    EXPECT_EQ(writer->talk(words({"/system/script/add", "=name=mine", "=policy=read,sorcery"})),
              trapped(QStringLiteral("input does not match any value of policy")));
    EXPECT_EQ(viewer->talk(words({"/system/script/add", "=name=mine"})), trapped(noPermission));
    // Policies the writer holds, stored in RouterOS's order; the owner is whoever added it.
    const QString writers =
        addScript(*writer, QStringLiteral("mine"), setSsid, {QStringLiteral("=policy=test,write,read")});
    ASSERT_FALSE(writers.isEmpty());
    EXPECT_EQ(router.bytes(scriptsPath, "mine", "policy"), "read,write,test");
    EXPECT_EQ(router.bytes(scriptsPath, "mine", "owner"), "writer");

    // At run: the running account must hold every policy of the script, unless it does not require them.
    const QString admins = addScript(*admin, QStringLiteral("full"), setSsid);
    EXPECT_EQ(router.bytes(scriptsPath, "full", "policy"),
              "ftp,reboot,read,write,policy,test,password,sniff,sensitive,romon");
    EXPECT_EQ(runScript(*writer, admins), trapped(noPermission));
    EXPECT_EQ(runScript(*viewer, writers), trapped(noPermission));
    EXPECT_EQ(router.bytes(scriptsPath, "full", "run-count"), "0");
    EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), "Office");
    EXPECT_EQ(admin->talk({QStringLiteral("/system/script/set"), QStringLiteral("=.id=") + writers,
                           QStringLiteral("=dont-require-permissions=yes")}),
              Sentences{done});
    EXPECT_EQ(runScript(*viewer, writers), Sentences{done});
    EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), "Changed");

    // The statements may do what the script may, not what the account running it may.
    const QString readOnly = addScript(*admin, QStringLiteral("read-only"), setSsid, {QStringLiteral("=policy=read")});
    EXPECT_EQ(runScript(*admin, readOnly), trapped(noPermission));
}

TEST(RouterSimScript, ScriptsHaveOneNameEachAndRunByPlaceIdOrName)
{
    WirelessRouter router;
    auto wire = router.loggedIn();
    ASSERT_EQ(addScript(*wire, QStringLiteral("first"), {}), QStringLiteral("*1"));
    ASSERT_EQ(addScript(*wire, QStringLiteral("second"), {}), QStringLiteral("*2"));
    const Sentences taken = trapped(QStringLiteral("failure: item with such name already exists"));
    EXPECT_EQ(wire->talk(words({"/system/script/add", "=name=first"})), taken);
    EXPECT_EQ(wire->talk(words({"/system/script/set", "=.id=*2", "=name=first"})), taken);
    EXPECT_EQ(wire->talk(words({"/system/script/set", "=.id=*2", "=name=second", "=comment=same name"})),
              Sentences{done});
    EXPECT_EQ(wire->talk(words({"/system/script/add", "=name=third", "=run-count=9"})),
              trapped(QStringLiteral("unknown parameter run-count")));

    struct Case {
        QStringList run;
        const char *ran; // the script whose run-count grew; none for "no such item"
    };
    const Case cases[] = {
        {words({"=number=0"}), "first"},     {words({"=number=1"}), "second"},    {words({"=number=*2"}), "second"},
        {words({"=number=first"}), "first"}, {words({"=.id=*1"}), "first"},       {words({"=number=2"}), nullptr},
        {words({"=.id=*9"}), nullptr},       {words({"=number=third"}), nullptr}, {{}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.run.join(QLatin1Char(' ')).toStdString());
        const QByteArray firstRuns = router.bytes(scriptsPath, "first", "run-count");
        const QByteArray secondRuns = router.bytes(scriptsPath, "second", "run-count");
        const Sentences reply = wire->talk(QStringList{QStringLiteral("/system/script/run")} + c.run);
        EXPECT_EQ(reply, c.ran ? Sentences{done} : trapped(QStringLiteral("no such item")));
        const bool first = c.ran && QByteArrayView(c.ran) == "first";
        const bool second = c.ran && QByteArrayView(c.ran) == "second";
        EXPECT_EQ(router.bytes(scriptsPath, "first", "run-count").toInt(), firstRuns.toInt() + (first ? 1 : 0));
        EXPECT_EQ(router.bytes(scriptsPath, "second", "run-count").toInt(), secondRuns.toInt() + (second ? 1 : 0));
    }
}

TEST(RouterSimScript, LastStartedIsWrittenAsTheRoutersVersionWritesDates)
{
    const std::pair<const char *, const char *> cases[] = {
        {"7.17.2 (stable)", "2026-01-01 12:00:00"},
        {"7.9.2 (stable)", "jan/01/2026 12:00:00"},
        {"6.49.15 (long-term)", "jan/01/2026 12:00:00"},
    };
    for (const auto &[version, started] : cases) {
        SCOPED_TRACE(version);
        WirelessRouter router;
        router.table(QStringLiteral("/system/resource")).insert(row({{"version", version}}));
        auto wire = router.loggedIn();
        EXPECT_EQ(runScript(*wire, addScript(*wire, QStringLiteral("s"), {})), Sentences{done});
        EXPECT_EQ(router.bytes(scriptsPath, "s", "last-started"), started);
    }
}

TEST(RouterSimWireless, OverItsWiFiTheClientLosesEveryConnectionAndTheReplyToARestart)
{
    WirelessRouter router;
    auto first = router.loggedIn();
    auto second = router.loggedIn();
    const QStringList comment = words({"/interface/wireless/set", "=numbers=wlan1", "=comment=lobby"});
    const QStringList ssid = words({"/interface/wireless/set", "=numbers=wlan1", "=ssid=Elsewhere"});

    // Over a cable the reply comes back.
    EXPECT_EQ(first->talk(ssid), Sentences{done});

    router.sim.router().options().apiOverWireless = true;
    EXPECT_EQ(first->talk(comment), Sentences{done});
    EXPECT_EQ(first->talk(words({"/interface/wireless/set", "=numbers=wlan1", "=ssid=Office"})), Sentences{});
    EXPECT_TRUE(first->closed());
    EXPECT_TRUE(second->waitClosed());
    EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), "Office");
    ASSERT_TRUE(spinUntil([&] { return router.sim.openConnections() == 0; }));

    // A script run that restarts a radio goes the same way, its later statements done all the same.
    auto third = router.loggedIn();
    const QString id = addScript(*third, QStringLiteral("update"),
                                 ssidStatement(QStringLiteral("Renamed")) +
                                     QStringLiteral("\n/system script remove [find name=\"update\"]"));
    EXPECT_EQ(runScript(*third, id), Sentences{});
    EXPECT_TRUE(third->closed());
    EXPECT_EQ(router.bytes(interfacesPath, "wlan1", "ssid"), "Renamed");
    EXPECT_FALSE(router.hasScript("update"));
}

TEST(RouterSimExecutable, TheFullAccountMayGiveAScriptThePolicyRightAndTheApiMayRideOnTheWiFi)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TORNVALE_SIM_PASSWORD"), QStringLiteral("env-pass"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE),
                  words({"--port", "0", "--scenario", "home-ap", "--user", "tester", "--api-over-wifi"}));
    ASSERT_TRUE(spinUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }));
    const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromUtf8(process.readLine()));
    ASSERT_TRUE(match.hasMatch()) << process.readAllStandardError().toStdString();

    WireClient wire(static_cast<quint16>(match.captured(1).toUInt()));
    ASSERT_TRUE(wire.login(QStringLiteral("tester"), QStringLiteral("env-pass")));
    const QString id = addScript(wire, QStringLiteral("_tornvale_wifi_update"),
                                 QStringLiteral("/interface wireless security-profiles set [find name=\"default\"] "
                                                "wpa2-pre-shared-key=\"new-home-key\""),
                                 {QStringLiteral("=policy=read,write,policy,test")});
    ASSERT_EQ(id, QStringLiteral("*1"));
    EXPECT_EQ(runScript(wire, id), Sentences{});
    EXPECT_TRUE(wire.closed());
    process.terminate();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
}

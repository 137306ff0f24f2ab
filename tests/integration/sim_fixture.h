#pragma once

// A simulated router on a free loopback port with one account, for tests that drive real code over TCP.

#include "manual_clock.h"
#include "router_simulator.h"
#include "run_task.h"
#include "services/mikrotik_service.h"

#include <QHostAddress>

#include <gtest/gtest.h>

// One column of a menu, row by row ("(none)" where a row lacks the property).
inline QStringList simColumn(const SimTable &table, const QString &property)
{
    QStringList values;
    for (const SimItem &item : table.items()) {
        const std::optional<QByteArray> found = simPropertyOf(item, property.toUtf8());
        values.append(found ? QString::fromUtf8(*found) : QStringLiteral("(none)"));
    }
    return values;
}

// A menu row from plain text pairs, as tests seed the simulated router.
inline SimRow simRow(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    SimRow result;
    for (const auto &[name, value] : pairs) {
        result.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    }
    return result;
}

struct SimulatedRouter {
    static inline const QString user = QStringLiteral("admin");
    static inline const QString password = QStringLiteral("pw-for-tests");

    RouterSimulator sim;

    explicit SimulatedRouter(Clock *clock = nullptr)
    {
        if (clock) {
            sim.setClock(*clock);
        }
        sim.router().addAccount(
            {user,
             password,
             {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("api"), QStringLiteral("test")}});
        sim.listen();
    }

    quint16 port() const { return sim.port(); }
    QString host() const { return QStringLiteral("127.0.0.1"); }

    // Channels on `clock` to whatever the connection names.
    static ChannelFactory channelFactory(Clock &clock)
    {
        return [&clock](const MikroTikConnection &params) { return RouterOSClientV2::create(params, clock); };
    }
    // Channels on `clock` that lead the application's API port (which start-up's automatic log-in always
    // uses) to this router.
    ChannelFactory apiPortRedirect(Clock &clock) const
    {
        return [this, &clock](MikroTikConnection params) {
            if (params.port == MikroTikConnection::apiPort) {
                params.port = port();
            }
            return RouterOSClientV2::create(params, clock);
        };
    }
    // Channels on `clock` that lead every connection to this router, whatever host and port it names (the
    // address the application would see on a real LAN).
    ChannelFactory redirect(Clock &clock) const
    {
        return [this, &clock](MikroTikConnection params) {
            params.host = host();
            params.port = port();
            return RouterOSClientV2::create(params, clock);
        };
    }
    // The log-in the application would make to this router (on the port it listens on).
    MikroTikConnection connection(const QString &withPassword = password) const
    {
        return {host(), port(), user, withPassword, false};
    }

    // Waits (real time, loopback only) until the simulator has received `count` sentences in all.
    bool waitForSentences(qsizetype count)
    {
        return spinUntil([&] { return sim.received().size() >= count; });
    }
};

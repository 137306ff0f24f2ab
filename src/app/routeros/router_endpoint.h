#pragma once

#include <QString>

// Where and as whom to log in to a router: everything a RouterOS API connection needs, carried unchanged
// from whoever decides it (a log-in form, the saved settings, a command line) to the socket.
struct RouterEndpoint {
    // The router's API port. The application always uses it; diagnostics and tests may point elsewhere.
    static constexpr quint16 apiPort = 2752;

    QString host;
    quint16 port = apiPort;
    QString username;
    QString password;
    bool useSsl = false;

    // host:port as log lines show it (never the account or password).
    QString address() const { return host + QLatin1Char(':') + QString::number(port); }

    bool operator==(const RouterEndpoint &) const = default;
};

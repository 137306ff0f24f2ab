#pragma once

#include <QString>

// The parameters of one router log-in, carried between the screens, the manager and the service.
struct MikroTikConnection {
    static constexpr int apiPort = 2752;

    QString host;
    int port = apiPort;
    QString username;
    QString password;
    bool useSsl = false;

    bool operator==(const MikroTikConnection &) const = default;
};

#pragma once

#include <QString>

// How the PC that runs the application is recognised among the router's clients.
class CurrentDevicePolicy {
public:
    // Both texts have exactly four dot-separated parts and the first three are equal as text
    // (no numeric reading: "088" and "88" differ).
    static bool sameSlash24(const QString &a, const QString &b);
};

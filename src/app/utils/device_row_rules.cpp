#include "utils/device_row_rules.h"

namespace DeviceRowRules {

bool countsAsStatic(const ClientInfo &client)
{
    if (client.isStaticLease) {
        return *client.isStaticLease;
    }
    if (client.rawData.isEmpty()) {
        return false;
    }
    const QVariant dynamic = client.rawData.value(QStringLiteral("dynamic"));
    if (!dynamic.isValid() || dynamic.isNull()) {
        return false;
    }
    const QString text = dynamic.toString().toLower();
    return text == QLatin1String("false") || text == QLatin1String("no");
}

bool waitsForApproval(const ClientInfo &client, bool isCurrentDevice)
{
    if (isCurrentDevice || client.isStaticLease == true) {
        return false;
    }
    if (!client.ipAddress || client.ipAddress->isEmpty()) {
        return false;
    }
    const bool hasMac = client.macAddress && !client.macAddress->isEmpty();
    return client.isStaticLease == false || hasMac;
}

} // namespace DeviceRowRules

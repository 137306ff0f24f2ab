#include "utils/current_device_policy.h"

#include <QStringList>

bool CurrentDevicePolicy::sameSlash24(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    if (left.size() != 4 || right.size() != 4) {
        return false;
    }
    return left[0] == right[0] && left[1] == right[1] && left[2] == right[2];
}

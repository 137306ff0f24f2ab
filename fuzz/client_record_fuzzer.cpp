// The client record read from a map of any names and values (what discovery and the stored lists hand over): no
// crash, a wrong kind of value is refused with AppError, and an accepted record survives its own map: read back
// from toMap(), it is the same record (its raw data is always the map it was read from, so that is left aside).
#include "core/app_error.h"
#include "models/client_info.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QVariantMap map;
    for (const QString &line : input.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            continue;
        }
        const QString value = line.mid(equals + 1);
        // "name=?yes" gives a boolean, "name=#12" a number, anything else text: the kinds a stored map holds.
        if (value.startsWith(QLatin1Char('?'))) {
            map.insert(line.left(equals), value.mid(1) == QLatin1String("yes"));
        } else if (value.startsWith(QLatin1Char('#'))) {
            map.insert(line.left(equals), value.mid(1).toLongLong());
        } else {
            map.insert(line.left(equals), value);
        }
    }
    ClientInfo client;
    try {
        client = ClientInfo::fromMap(map);
    } catch (const AppError &) {
        return 0; // refused, as it should be
    }
    ClientInfo again = ClientInfo::fromMap(client.toMap());
    again.rawData = client.rawData;
    if (!(again == client)) {
        std::fprintf(stderr, "read back differently:\n%s\n%s\n", client.toMap().toJson().constData(),
                     again.toMap().toJson().constData());
        std::abort();
    }
    return 0;
}

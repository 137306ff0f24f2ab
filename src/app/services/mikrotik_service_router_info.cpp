// The router service's reading of the router's identity, board and resources, and the wireless test that
// keeps wireless-table commands away from outdoor boards without wireless features.
#include "services/mikrotik_service.h"

#include "utils/app_error.h"

namespace {
struct InfoKey {
    const char *name;
    enum Source { Resource, Routerboard, Identity } source;
    const char *fallback;
};

// The keys of the full map, in order, with where each comes from and its default.
const InfoKey fullKeys[] = {
    {"uptime", InfoKey::Resource, "Unknown"},
    {"version", InfoKey::Resource, "Unknown"},
    {"build-time", InfoKey::Resource, "Unknown"},
    {"factory-software", InfoKey::Resource, "Unknown"},
    {"free-memory", InfoKey::Resource, "0"},
    {"total-memory", InfoKey::Resource, "0"},
    {"cpu", InfoKey::Resource, "Unknown"},
    {"cpu-count", InfoKey::Resource, "0"},
    {"cpu-frequency", InfoKey::Resource, "0"},
    {"cpu-load", InfoKey::Resource, "0"},
    {"free-hdd-space", InfoKey::Resource, "0"},
    {"total-hdd-space", InfoKey::Resource, "0"},
    {"write-sect-since-reboot", InfoKey::Resource, "0"},
    {"write-sect-total", InfoKey::Resource, "0"},
    {"bad-blocks", InfoKey::Resource, "0"},
    {"architecture-name", InfoKey::Resource, "Unknown"},
    {"board-name", InfoKey::Routerboard, "Unknown"},
    {"model", InfoKey::Routerboard, "Unknown"},
    {"platform", InfoKey::Resource, "Unknown"},
    {"identity", InfoKey::Identity, "Unknown"},
};

const InfoKey secondaryKeys[] = {
    {"uptime", InfoKey::Resource, "Unknown"},     {"version", InfoKey::Resource, "Unknown"},
    {"build-time", InfoKey::Resource, "Unknown"}, {"board-name", InfoKey::Routerboard, "Unknown"},
    {"model", InfoKey::Routerboard, "Unknown"},   {"platform", InfoKey::Resource, "Unknown"},
    {"cpu-load", InfoKey::Resource, "0"},         {"free-memory", InfoKey::Resource, "0"},
    {"total-memory", InfoKey::Resource, "0"},     {"identity", InfoKey::Identity, "Unknown"},
};

const QStringList fullResourceProperties = {
    QStringLiteral("uptime"),
    QStringLiteral("version"),
    QStringLiteral("build-time"),
    QStringLiteral("factory-software"),
    QStringLiteral("free-memory"),
    QStringLiteral("total-memory"),
    QStringLiteral("cpu"),
    QStringLiteral("cpu-count"),
    QStringLiteral("cpu-frequency"),
    QStringLiteral("cpu-load"),
    QStringLiteral("free-hdd-space"),
    QStringLiteral("total-hdd-space"),
    QStringLiteral("write-sect-since-reboot"),
    QStringLiteral("write-sect-total"),
    QStringLiteral("bad-blocks"),
    QStringLiteral("architecture-name"),
    QStringLiteral("board-name"),
    QStringLiteral("platform"),
};

const QStringList secondaryResourceProperties = {
    QStringLiteral("uptime"),      QStringLiteral("version"),      QStringLiteral("build-time"),
    QStringLiteral("board-name"),  QStringLiteral("platform"),     QStringLiteral("cpu-load"),
    QStringLiteral("free-memory"), QStringLiteral("total-memory"),
};

constexpr Milliseconds sideQueryTimeout{4'000};
constexpr Milliseconds secondaryResourceTimeout{6'000};

template<std::size_t N>
OrderedMap buildInfoMap(const InfoKey (&keys)[N], const ReplyRow &resource, const std::optional<ReplyRow> &board,
                        const std::optional<ReplyRow> &identity)
{
    OrderedMap map;
    for (const InfoKey &key : keys) {
        const QString name = QString::fromLatin1(key.name);
        std::optional<QString> value;
        switch (key.source) {
        case InfoKey::Resource:
            if (resource.contains(name)) {
                value = resource.value(name);
            }
            break;
        case InfoKey::Routerboard:
            if (board && board->contains(name)) {
                value = board->value(name);
            } else if (name == QLatin1String("board-name") && resource.contains(name)) {
                value = resource.value(name); // virtual routers have no routerboard menu
            }
            break;
        case InfoKey::Identity:
            if (identity && identity->contains(QStringLiteral("name"))) {
                value = identity->value(QStringLiteral("name"));
            }
            break;
        }
        map.insert(name, value.value_or(QString::fromLatin1(key.fallback)));
    }
    return map;
}
} // namespace

namespace {
// One reading: the resource print (required), then routerboard and identity (best effort).
template<std::size_t N>
QCoro::Task<OrderedMap> readRouterInfo(std::shared_ptr<MikroTikService> service, const InfoKey (&keys)[N],
                                       QStringList resourceProperties, Milliseconds resourceTimeout)
{
    co_await service->_requireConnection();
    try {
        QStringList resourceCommand{QStringLiteral("/system/resource/print"),
                                    MikroTikService::_proplist(resourceProperties)};
        const Reply resourceRows = co_await service->_talk(std::move(resourceCommand), resourceTimeout);
        if (resourceRows.isEmpty()) {
            throw AppError(QStringLiteral("اطلاعات روتر یافت نشد"));
        }
        std::optional<ReplyRow> board;
        try {
            QStringList boardCommand{
                QStringLiteral("/system/routerboard/print"),
                MikroTikService::_proplist({QStringLiteral("board-name"), QStringLiteral("model")})};
            const Reply rows = co_await service->_talk(std::move(boardCommand), sideQueryTimeout);
            if (!rows.isEmpty()) {
                board = rows.first();
            }
        } catch (...) {
        }
        std::optional<ReplyRow> identity;
        try {
            QStringList identityCommand{QStringLiteral("/system/identity/print"),
                                        MikroTikService::_proplist({QStringLiteral("name")})};
            const Reply rows = co_await service->_talk(std::move(identityCommand), sideQueryTimeout);
            if (!rows.isEmpty()) {
                identity = rows.first();
            }
        } catch (...) {
        }
        OrderedMap map = buildInfoMap(keys, resourceRows.first(), board, identity);
        const bool wireless = !MikroTikService::_isWirelessUnsupportedRouter(map);
        map.insert(QStringLiteral("wireless-features-enabled"), wireless);
        service->_routerInfoCache = map;
        service->_wirelessSupported = wireless;
        co_return map;
    } catch (...) {
        throw wrapError(QStringLiteral("خطا در دریافت اطلاعات روتر: "), std::current_exception());
    }
}
} // namespace

QCoro::Task<OrderedMap> MikroTikService::getRouterInfo()
{
    return readRouterInfo(shared_from_this(), fullKeys, fullResourceProperties, defaultTimeout);
}

QCoro::Task<OrderedMap> MikroTikService::getRouterInfoSecondary()
{
    return readRouterInfo(shared_from_this(), secondaryKeys, secondaryResourceProperties, secondaryResourceTimeout);
}

QCoro::Task<std::optional<OrderedMap>> MikroTikService::_ensureRouterInfoCache()
{
    auto self = shared_from_this();
    if (_routerInfoCache) {
        const std::optional<OrderedMap> cached = _routerInfoCache;
        co_return cached;
    }
    try {
        co_return co_await getRouterInfo();
    } catch (...) {
        const std::optional<OrderedMap> cached = _routerInfoCache;
        co_return cached;
    }
}

QCoro::Task<bool> MikroTikService::_supportsWirelessFeatures()
{
    auto self = shared_from_this();
    if (_wirelessSupported) {
        const bool known = *_wirelessSupported;
        co_return known;
    }
    std::optional<OrderedMap> info;
    if (_progressiveLoadDepth < 1) {
        info = co_await _ensureRouterInfoCache();
    } else {
        // During a progressive load no reading of its own: without a cached map, skip wireless this once.
        info = _routerInfoCache;
        if (!info) {
            co_return false;
        }
    }
    const bool supported = !_isWirelessUnsupportedRouter(info);
    _wirelessSupported = supported;
    co_return supported;
}

bool MikroTikService::_isWirelessUnsupportedRouter(const std::optional<OrderedMap> &routerInfo)
{
    if (!routerInfo) {
        return false;
    }
    const QString boardKey = _normalizeBoardKey(routerInfo->value(QStringLiteral("board-name")).toString());
    const QString modelKey = _normalizeBoardKey(routerInfo->value(QStringLiteral("model")).toString());
    const QStringList &table = wirelessUnsupportedBoardKeys();
    return (!boardKey.isEmpty() && table.contains(boardKey)) || (!modelKey.isEmpty() && table.contains(modelKey));
}

QString MikroTikService::_normalizeBoardKey(const QString &text)
{
    QString key;
    key.reserve(text.size());
    for (const QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            key.append(c);
        }
    }
    return key;
}

const QStringList &MikroTikService::wirelessUnsupportedBoardKeys()
{
    static const QStringList keys = {
        QStringLiteral("lhg5"),        QStringLiteral("rblhg5nd"),   QStringLiteral("sxtsqlite5"),
        QStringLiteral("rbsxtsq5nd"),  QStringLiteral("sxtlite5"),   QStringLiteral("sxt5ndr2"),
        QStringLiteral("lhg5ac"),      QStringLiteral("rblhgg5acd"), QStringLiteral("qrt5"),
        QStringLiteral("911g5hpnd"),   QStringLiteral("qrt5ac"),     QStringLiteral("911g5hpacd"),
        QStringLiteral("lhg5xl"),      QStringLiteral("sextant5"),   QStringLiteral("sxt6"),
        QStringLiteral("rbsxtg6hpnd"),
    };
    return keys;
}

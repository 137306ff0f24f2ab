#include "utils/traffic_rate_parser.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 counterLimit = qint64(1) << 62;

qint64 wholeNumberOr0(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

qint64 bitsPerSecond(qint64 bytes, double seconds)
{
    return std::llround(static_cast<double>(std::clamp<qint64>(bytes, 0, counterLimit)) * 8.0 / seconds);
}
} // namespace

std::optional<TrafficRateParser::RatePair> TrafficRateParser::fromByteDelta(Milliseconds elapsed, qint64 baseRx,
                                                                            qint64 baseTx, qint64 curRx, qint64 curTx)
{
    const qint64 ms = elapsed.count();
    if (ms < minIntervalMs) {
        return std::nullopt;
    }
    const double seconds = static_cast<double>(ms) / 1000.0;
    const RatePair rate{bitsPerSecond(curRx - baseRx, seconds), bitsPerSecond(curTx - baseTx, seconds)};
    if (rate.rxBps > maxPlausibleBps || rate.txBps > maxPlausibleBps) {
        return std::nullopt;
    }
    return rate;
}

std::optional<Milliseconds> TrafficRateParser::instantElapsed(std::optional<qint64> baselineAtMs, qint64 nowMs)
{
    if (!baselineAtMs) {
        return std::nullopt;
    }
    const qint64 ms = nowMs - *baselineAtMs;
    if (ms < minIntervalMs || ms > maxIntervalMs) {
        return std::nullopt;
    }
    return Milliseconds(ms);
}

std::optional<QString> TrafficRateParser::hostFromEndpoint(const std::optional<QString> &endpoint)
{
    if (!endpoint) {
        return std::nullopt;
    }
    const QString text = endpoint->trimmed();
    if (text.isEmpty() || text == QLatin1String("0.0.0.0")) {
        return std::nullopt;
    }
    if (text.contains(QLatin1Char('/'))) {
        return ipFromQueueTarget(text);
    }
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close > 1) {
            return text.mid(1, close - 1);
        }
        return std::nullopt;
    }
    const qsizetype colons = text.count(QLatin1Char(':'));
    const bool dotted = text.contains(QLatin1Char('.'));
    if (colons == 1 && dotted) {
        const QStringList parts = text.split(QLatin1Char(':'));
        bool isPort = false;
        parts.at(1).toLongLong(&isPort);
        return parts.size() == 2 && isPort ? std::optional<QString>(parts.at(0)) : std::nullopt;
    }
    if (colons == 0 && dotted) {
        return text;
    }
    return std::nullopt;
}

std::optional<QString> TrafficRateParser::ipFromQueueTarget(const std::optional<QString> &target)
{
    if (!target) {
        return std::nullopt;
    }
    const QString text = target->trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QString first = text.section(QLatin1Char(','), 0, 0).trimmed();
    first = first.section(QLatin1Char('/'), 0, 0);
    if (first.isEmpty() || first == QLatin1String("0.0.0.0")) {
        return std::nullopt;
    }
    return first;
}

bool TrafficRateParser::isDedicatedHostQueueTarget(const std::optional<QString> &target)
{
    if (!target) {
        return false;
    }
    const QString text = target->trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(','))) {
        return false;
    }
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        return hostFromEndpoint(text).has_value();
    }
    const QString host = text.left(slash).trimmed();
    return text.mid(slash + 1).trimmed() == QLatin1String("32") && !host.isEmpty() &&
           host != QLatin1String("0.0.0.0") && host.contains(QLatin1Char('.'));
}

std::optional<TrafficRateParser::RatePair> TrafficRateParser::fromQueueStatsRow(const ReplyRow &row)
{
    const std::optional<qint64> rx = _parseBitsPerSecond(row.optionalValue(QStringLiteral("rx-rate")));
    const std::optional<qint64> tx = _parseBitsPerSecond(row.optionalValue(QStringLiteral("tx-rate")));
    if (rx || tx) {
        return RatePair{rx.value_or(0), tx.value_or(0)};
    }
    const QString rate = row.value(QStringLiteral("rate")).trimmed();
    if (!rate.isEmpty() && rate.contains(QLatin1Char('/'))) {
        const QStringList parts = rate.split(QLatin1Char('/'));
        if (parts.size() >= 2) {
            // The target's upload first, then its download.
            return RatePair{_parseBitsPerSecond(parts.at(1)).value_or(0), _parseBitsPerSecond(parts.at(0)).value_or(0)};
        }
    }
    return std::nullopt;
}

std::optional<qint64> TrafficRateParser::_parseBitsPerSecond(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString lower = text->trimmed().toLower();
    if (lower.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    static const QRegularExpression withUnit(QStringLiteral("^([\\d.]+)\\s*([kmgt]?)(?:bps|bit)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    bool ok = false;
    if (digits.match(lower).hasMatch()) {
        const qint64 value = lower.toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    QString compact = lower;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    if (const QRegularExpressionMatch match = withUnit.match(compact); match.hasMatch()) {
        const double number = match.captured(1).toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
        const QString unit = match.captured(2);
        double factor = 1;
        if (unit == QLatin1String("k")) {
            factor = 1e3;
        } else if (unit == QLatin1String("m")) {
            factor = 1e6;
        } else if (unit == QLatin1String("g")) {
            factor = 1e9;
        } else if (unit == QLatin1String("t")) {
            factor = 1e12;
        }
        return std::llround(number * factor);
    }
    const qint64 value = lower.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QHash<QString, TrafficRateParser::BytePair>
TrafficRateParser::aggregateAccountingRows(const std::function<bool(const QString &)> &isLocal, const Reply &rows,
                                           const QSet<QString> &tracked)
{
    QHash<QString, BytePair> sums;
    for (const QString &address : tracked) {
        sums.insert(address, BytePair{});
    }
    for (const ReplyRow &row : rows) {
        const std::optional<QString> source = hostFromEndpoint(row.optionalValue(QStringLiteral("src-address")));
        const std::optional<QString> destination = hostFromEndpoint(row.optionalValue(QStringLiteral("dst-address")));
        const qint64 bytes = wholeNumberOr0(row.value(QStringLiteral("bytes")));
        if (bytes < 1 || !source || !destination) {
            continue;
        }
        const bool localSource = isLocal(*source);
        const bool localDestination = isLocal(*destination);
        // Upload of a local source, download of a local destination; between two local devices both, between
        // two remote addresses neither.
        if (localSource && tracked.contains(*source)) {
            sums[*source].txBytes += bytes;
        }
        if (localDestination && tracked.contains(*destination)) {
            sums[*destination].rxBytes += bytes;
        }
    }
    return sums;
}

bool TrafficRateParser::isIpInCidr(const QString &ip, const QString &cidr)
{
    const QStringList parts = cidr.split(QLatin1Char('/'));
    if (parts.size() != 2) {
        return ip == cidr;
    }
    bool ok = false;
    const int prefix = parts.at(1).toInt(&ok);
    if (!ok || prefix < 0 || prefix > 32) {
        return false;
    }
    const quint64 mask = prefix == 0 ? 0 : (0xFFFFFFFFULL << (32 - prefix)) & 0xFFFFFFFFULL;
    return (_ipv4ToInt(parts.at(0)) & mask) == (_ipv4ToInt(ip) & mask);
}

quint64 TrafficRateParser::_ipv4ToInt(const QString &ip)
{
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return 0;
    }
    quint64 value = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const quint64 number = part.toULongLong(&ok);
        value = value * 256 + (ok ? number : 0);
    }
    return value;
}

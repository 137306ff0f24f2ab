// The traffic figures the router prints, of any content: counters, rates, endpoints, queue targets and a queue's
// statistics row. No crash, and nothing impossible comes out: a counter is -1 (absent) or at least 0, a rate is
// never negative.
#include "services/traffic/traffic_rate_parser.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = input.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        check(TrafficRateParser::counterValue(line) >= -1);
        if (const auto bps = TrafficRateParser::_parseBitsPerSecond(line)) {
            check(*bps >= 0);
        }
        TrafficRateParser::hostFromEndpoint(line);
        TrafficRateParser::ipFromQueueTarget(line);
        TrafficRateParser::isDedicatedHostQueueTarget(line);
    }
    // The lines as one statistics row of "name=value" attributes.
    ReplyRow row;
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            row.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    if (const auto rates = TrafficRateParser::fromQueueStatsRow(row)) {
        check(rates->rxBps >= 0 && rates->txBps >= 0);
    }
    const qint64 first = TrafficRateParser::counterValue(lines.value(0));
    const qint64 second = TrafficRateParser::counterValue(lines.value(1));
    const qint64 sum = TrafficRateParser::addCounters(first, second);
    check(sum == -1 || (sum >= first && sum >= second));
    if (const auto rates = TrafficRateParser::fromByteDelta(Milliseconds(1000), first, second, second, first)) {
        check(rates->rxBps >= 0 && rates->txBps >= 0);
    }
    return 0;
}

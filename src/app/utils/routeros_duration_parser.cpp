#include "utils/routeros_duration_parser.h"

#include <QSet>

#include <limits>

namespace {
constexpr qint64 longest = std::numeric_limits<qint64>::max();

// The whole seconds of one "<digits><unit>", saturating at the longest; sub-second units count their whole
// seconds (999ms is 0).
qint64 secondsOf(qint64 amount, QStringView unit)
{
    struct Unit {
        const char *name;
        qint64 multiplier; // seconds per unit, or, when negative, units per second
    };
    static const Unit units[] = {{"w", 604'800}, {"d", 86'400},         {"h", 3'600},         {"m", 60},
                                 {"s", 1},       {"ms", -1'000},        {"us", -1'000'000},   {"ns", -1'000'000'000}};
    for (const Unit &each : units) {
        if (unit == QLatin1String(each.name)) {
            if (each.multiplier < 0) {
                return amount / -each.multiplier;
            }
            qint64 seconds = 0;
            return __builtin_mul_overflow(amount, each.multiplier, &seconds) ? longest : seconds;
        }
    }
    return 0;
}
} // namespace

std::optional<qint64> RouterOsDurationParser::toSeconds(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // One pass over "<digits><letters>" runs: the letters name the unit ("ms" is milliseconds, not minutes and
    // seconds); only the first run of each unit counts, and anything else is passed over.
    QSet<QString> seen;
    qint64 total = 0;
    qsizetype at = 0;
    while (at < trimmed.size()) {
        if (!trimmed.at(at).isDigit()) {
            ++at;
            continue;
        }
        const qsizetype digitsStart = at;
        while (at < trimmed.size() && trimmed.at(at).isDigit()) {
            ++at;
        }
        const qsizetype unitStart = at;
        while (at < trimmed.size() && trimmed.at(at).isLower()) {
            ++at;
        }
        const QString unit = trimmed.mid(unitStart, at - unitStart);
        if (unit.isEmpty() || seen.contains(unit)) {
            continue;
        }
        seen.insert(unit);
        bool ok = false;
        const qint64 amount = QStringView(trimmed).mid(digitsStart, unitStart - digitsStart).toLongLong(&ok);
        // A number too large to hold is the longest duration, never a wrapped one.
        const qint64 seconds = ok ? secondsOf(amount, unit) : longest;
        if (__builtin_add_overflow(total, seconds, &total)) {
            total = longest;
        }
    }
    return total;
}

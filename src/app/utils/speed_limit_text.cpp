#include "utils/speed_limit_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace SpeedLimitText {

bool isValidCachedLimit(const QString &limit)
{
    if (limit.isEmpty()) {
        return false;
    }
    const QString lower = limit.toLower();
    if (lower.contains(QLatin1String("0k/0k")) || lower.contains(QLatin1String("0m/0m"))) {
        return false;
    }
    return limit != QLatin1String("0/0") && limit.contains(QLatin1Char('/'));
}

Parts displayParts(const QString &limit)
{
    const QStringList parts = limit.split(QLatin1Char('/'));
    if (parts.size() == 2) {
        return {parts.at(0).trimmed(), parts.at(1).trimmed()};
    }
    if (parts.size() == 1) {
        return {limit, limit};
    }
    return {};
}

namespace {

Field sheetField(const QString &part)
{
    static const QRegularExpression rate(QStringLiteral("^(\\d+(?:\\.\\d+)?)([KMkm]?)$"));
    const QRegularExpressionMatch match = rate.match(part);
    if (!match.hasMatch()) {
        return {};
    }
    const QString unit = match.captured(2).toUpper();
    return {match.captured(1), unit.isEmpty() ? QStringLiteral("M") : unit};
}

} // namespace

SheetValues sheetValues(const QString &limit)
{
    const QStringList parts = limit.trimmed().split(QLatin1Char('/'));
    return {sheetField(parts.value(0)), sheetField(parts.value(1))};
}

bool isValidNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) && value > 0;
}

QString composeMaxLimit(const SheetValues &values)
{
    return values.upload.number.trimmed() + values.upload.unit + QLatin1Char('/') + values.download.number.trimmed() +
           values.download.unit;
}

} // namespace SpeedLimitText

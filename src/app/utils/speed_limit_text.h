#pragma once

#include <QString>

// The text rules of a device's speed limit as the device screen shows and edits it. A limit is the router's
// max-limit text with the upload part first, as in 10M/5M.
namespace SpeedLimitText {

// A cached limit worth showing: non-empty, with a "/", not "0/0", and without "0K/0K" or "0M/0M" anywhere in it
// (in any case, so 10M/0M goes too). Anything else is a leftover that the cache drops.
bool isValidCachedLimit(const QString &limit);

struct Parts {
    QString upload;
    QString download;
    bool operator==(const Parts &) const = default;
};

// The two lines of the speed row: the trimmed halves of "up/down"; the whole text on both lines when it holds
// no "/"; nothing when it splits into more than two parts.
Parts displayParts(const QString &limit);

// One speed field of the sheet: the number as typed and its unit, "M" (Mbps) or "K" (Kbps).
struct Field {
    QString number;
    QString unit = QStringLiteral("M");
    bool operator==(const Field &) const = default;
};

struct SheetValues {
    Field upload;
    Field download;
    bool operator==(const SheetValues &) const = default;
};

// What the sheet starts with for the current limit: each half read as a number and an optional K or M
// ("1.5k" is 1.5 Kbps, "10" is 10 Mbps); a half that does not read so starts empty, in Mbps.
SheetValues sheetValues(const QString &limit);

// A number the sheet accepts: its trimmed text reads as a finite number above zero.
bool isValidNumber(const QString &text);

// The max-limit text the sheet saves: upload number and unit, "/", download number and unit.
QString composeMaxLimit(const SheetValues &values);

} // namespace SpeedLimitText

#pragma once

#include <QString>

#include <optional>

// RouterOS duration texts ("1w2d3h4m5s", "2m35s", "1s500ms") in whole seconds.
class RouterOsDurationParser {
public:
    // The sum of every unit's first "<digits><unit>" (w, d, h, m, s, and ms, us, ns rounded down to whole
    // seconds; lower case) found anywhere in the trimmed text; none for an absent or blank text. There is no check
    // of order or of other text: "never" is 0. A duration too long to hold is the longest there is.
    static std::optional<qint64> toSeconds(const std::optional<QString> &text);
};

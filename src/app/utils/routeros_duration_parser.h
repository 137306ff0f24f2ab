#pragma once

#include <QString>

#include <optional>

// RouterOS duration texts ("1w2d3h4m5s", "2m35s") in whole seconds.
class RouterOsDurationParser {
public:
    // The sum of every unit's first "<digits><unit>" (w, d, h, m, s; case-sensitive) found anywhere in the
    // trimmed text; none for an absent or blank text. There is no check of order or of other text: "never"
    // is 0 and "500ms" is 500 minutes.
    static std::optional<qint64> toSeconds(const std::optional<QString> &text);

private:
    friend struct RouterOsDurationParserTestPeer;
    static qint64 _extractUnit(const QString &text, QChar unit);
};

// RouterOS duration texts of any content: no crash, never a negative number of seconds, none only for a blank text.
#include "utils/routeros_duration_parser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<qint64> seconds = RouterOsDurationParser::toSeconds(text);
    if (seconds ? *seconds < 0 : !text.trimmed().isEmpty()) {
        std::abort();
    }
    return 0;
}

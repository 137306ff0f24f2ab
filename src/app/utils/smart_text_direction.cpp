#include "utils/smart_text_direction.h"

namespace {
// Hebrew, Arabic, Arabic Supplement, Arabic Extended-A, and the Hebrew and Arabic presentation forms. All lie in
// the basic plane, so UTF-16 units can be compared one by one.
bool isRightToLeftScript(char16_t unit)
{
    return (unit >= 0x0590 && unit <= 0x05FF) || (unit >= 0x0600 && unit <= 0x06FF) ||
           (unit >= 0x0750 && unit <= 0x077F) || (unit >= 0x08A0 && unit <= 0x08FF) ||
           (unit >= 0xFB1D && unit <= 0xFDFF) || (unit >= 0xFE70 && unit <= 0xFEFF);
}

// Blank text has no direction of its own. A pasted byte-order mark (U+FEFF) counts as blank, although it lies
// in the presentation forms' range.
bool isBlank(QStringView text)
{
    for (QChar character : text) {
        if (!character.isSpace() && character != QChar(0xFEFF)) {
            return false;
        }
    }
    return true;
}
} // namespace

Qt::LayoutDirection detectInputTextDirection(QStringView text)
{
    if (isBlank(text)) {
        return Qt::LeftToRight;
    }
    for (QChar character : text) {
        if (isRightToLeftScript(character.unicode())) {
            return Qt::RightToLeft;
        }
    }
    return Qt::LeftToRight;
}

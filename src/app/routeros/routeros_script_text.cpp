#include "routeros/routeros_script_text.h"

namespace routeros {

QString escapeScriptString(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        switch (code) {
        case u'\\':
            escaped += QLatin1String("\\\\");
            break;
        case u'"':
            escaped += QLatin1String("\\\"");
            break;
        case u'$':
            escaped += QLatin1String("\\$");
            break;
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            if (code < 0x20 || code == 0x7F) {
                // Any other control character as its byte in upper-case hexadecimal, which RouterOS reads back.
                escaped += QLatin1Char('\\') + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
            } else {
                escaped += character;
            }
        }
    }
    return escaped;
}

QString quotedScriptString(const QString &text)
{
    return QLatin1Char('"') + escapeScriptString(text) + QLatin1Char('"');
}

} // namespace routeros

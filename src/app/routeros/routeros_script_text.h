#pragma once

// Texts inside a RouterOS script (console syntax), where a name or a key the user typed must stay one string.

#include <QString>

namespace routeros {

// `text` escaped for a double-quoted console string: \\ \" \$ \n \r, and any other control character as \HH, so
// that it can neither end the string nor reach a variable. Everything else, Persian letters included, stays as it is.
QString escapeScriptString(const QString &text);
// The same between double quotes.
QString quotedScriptString(const QString &text);

} // namespace routeros

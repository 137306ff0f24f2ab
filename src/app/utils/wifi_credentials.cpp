#include "utils/wifi_credentials.h"

#include <algorithm>

namespace wifi_credentials {
namespace {
bool isPrintableAscii(QChar character)
{
    return character.unicode() >= 0x20 && character.unicode() <= 0x7E;
}

bool isHexDigit(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f') || (code >= u'A' && code <= u'F');
}
} // namespace

std::optional<QString> networkNameProblem(const QString &name)
{
    if (name.isEmpty()) {
        return QStringLiteral("نام شبکه (SSID) نمی‌تواند خالی باشد");
    }
    if (name.toUtf8().size() > maxNetworkNameBytes) {
        return QStringLiteral("نام شبکه (SSID) حداکثر ۳۲ بایت است (هر حرف فارسی دو بایت حساب "
                              "می‌شود)");
    }
    return std::nullopt;
}

std::optional<QString> keyProblem(const QString &key)
{
    if (key.size() == rawKeyHexDigits && std::all_of(key.begin(), key.end(), isHexDigit)) {
        return std::nullopt;
    }
    if (key.size() >= minPassphraseLength && key.size() <= maxPassphraseLength &&
        std::all_of(key.begin(), key.end(), isPrintableAscii)) {
        return std::nullopt;
    }
    return QStringLiteral("رمز Wi-Fi باید ۸ تا ۶۳ نویسه‌ی انگلیسی، رقم یا نشانه (بدون حروف فارسی) یا ۶۴ "
                          "رقم "
                          "هگزادسیمال باشد");
}
} // namespace wifi_credentials

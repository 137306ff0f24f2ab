// What may go into a RouterOS script string, and which network names and keys a router accepts.
#include "services/mikrotik/router_wifi_settings.h"
#include "utils/wifi_credentials.h"

#include <gtest/gtest.h>

namespace {
TEST(RouterOsStringEscape, EscapesEverythingThatCouldEndTheStringOrStartASubstitution)
{
    const struct {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("Office WiFi"), QStringLiteral("Office WiFi")},
        {QStringLiteral("pa$$\"word"), QStringLiteral("pa\\$\\$\\\"word")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\\\b")},
        // The backslash goes first: an escape the table adds is never escaped again.
        {QStringLiteral("\\\""), QStringLiteral("\\\\\\\"")},
        {QStringLiteral("line1\nline2\r"), QStringLiteral("line1\\nline2\\r")},
        {QStringLiteral("tab\there"), QStringLiteral("tab\\09here")},
        {QString(QChar(0)) + QChar(0x1B) + QChar(0x7F), QStringLiteral("\\00\\1B\\7F")},
        {QStringLiteral("$[/system reboot]"), QStringLiteral("\\$[/system reboot]")},
        {QStringLiteral("{};[]?"), QStringLiteral("{};[]?")},
        {QStringLiteral("وای‌فای خانه"), QStringLiteral("وای‌فای خانه")},
        {QString(), QString()},
    };
    for (const auto &[text, escaped] : cases) {
        EXPECT_EQ(RouterWifiSettings::_escapeRouterOsString(text), escaped) << text.toStdString();
    }
}

TEST(WifiCredentials, NetworkNamesUpTo32BytesOfUtf8)
{
    const struct {
        QString name;
        bool accepted;
    } cases[] = {
        {QStringLiteral("Office-WiFi"), true},  {QString(32, QLatin1Char('x')), true},
        {QString(33, QLatin1Char('x')), false}, {QString(16, QChar(0x0633)), true}, // 16 Persian letters: 32 bytes
        {QString(17, QChar(0x0633)), false},                                        // 17 letters, 34 bytes
        {QStringLiteral(" \"$\n"), true},       {QString(), false},
    };
    for (const auto &[name, accepted] : cases) {
        EXPECT_EQ(!wifi_credentials::networkNameProblem(name).has_value(), accepted) << name.toStdString();
    }
}

TEST(WifiCredentials, KeysArePassphrasesOfPrintableAsciiOrRawHexKeys)
{
    const struct {
        QString key;
        bool accepted;
    } cases[] = {
        {QStringLiteral("12345678"), true},     {QStringLiteral("1234567"), false},
        {QString(63, QLatin1Char('k')), true},  {QString(64, QLatin1Char('k')), false},
        {QString(64, QLatin1Char('a')), true}, // 64 hexadecimal digits: the raw key
        {QString(64, QLatin1Char('F')), true},  {QString(65, QLatin1Char('a')), false},
        {QStringLiteral(" ~!\"$[]\\x"), true},  {QStringLiteral("password\n"), false},
        {QStringLiteral("رمزعبورخانه"), false},
    };
    for (const auto &[key, accepted] : cases) {
        EXPECT_EQ(!wifi_credentials::keyProblem(key).has_value(), accepted) << key.toStdString();
    }
}
} // namespace

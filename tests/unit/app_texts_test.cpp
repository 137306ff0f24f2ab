// The keyed texts in both languages, the mapping of the router operations' error texts, the desktop width rule
// and the writing direction of typed text.
#include "qt_printers.h"
#include "utils/app_layout.h"
#include "utils/app_localizations.h"
#include "utils/smart_text_direction.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

namespace {
const QChar zeroWidthNonJoiner(0x200C);

TEST(AppLocalizations, EnglishOnlyForTheEnglishLanguageCodePersianForEveryOther)
{
    const struct {
        QLocale locale;
        QString cancel;
        bool supported;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Cancel"), true},
        {QLocale(QStringLiteral("en_GB")), QStringLiteral("Cancel"), true},
        {QLocale(QStringLiteral("en")), QStringLiteral("Cancel"), true},
        {QLocale(QStringLiteral("fa_IR")), QStringLiteral("لغو"), true},
        // Languages the loader does not offer still read the table, in the default language.
        {QLocale(QStringLiteral("de")), QStringLiteral("لغو"), false},
        {QLocale(QStringLiteral("iw")), QStringLiteral("لغو"), false},
        {QLocale::c(), QStringLiteral("لغو"), false},
    };
    for (const auto &[locale, cancel, supported] : cases) {
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(AppLocalizations(locale).text(u"cancel"), cancel);
        EXPECT_EQ(AppLocalizations::isSupportedLanguage(locale), supported);
    }
    EXPECT_EQ(AppLocalizations(u"en").text(u"cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(AppLocalizations(u"").text(u"cancel"), QStringLiteral("لغو"));
}

TEST(AppLocalizations, EveryKeyOnceWithAnEnglishAndAPersianText)
{
    const QStringList keys = AppLocalizations::keys();
    ASSERT_EQ(keys.size(), 196);
    EXPECT_EQ(keys.first(), QStringLiteral("errorUnbanning"));
    EXPECT_EQ(keys.last(), QStringLiteral("connectionError"));
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());

    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        const std::optional<AppLocalizations::Entry> entry = AppLocalizations::entry(key);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->key, key);
        // Catches a swapped or shifted column: English is written left to right, Persian right to left.
        EXPECT_EQ(detectInputTextDirection(entry->english), Qt::LeftToRight);
        EXPECT_EQ(detectInputTextDirection(entry->persian), Qt::RightToLeft);
        EXPECT_FALSE(entry->english.contains(zeroWidthNonJoiner));
    }
    EXPECT_FALSE(AppLocalizations::hasKey(u"connected"));
    EXPECT_FALSE(AppLocalizations::entry(u"connected").has_value());
    EXPECT_EQ(AppLocalizations(u"en").text(u"connected"), QString());
}

TEST(AppLocalizations, ExactTextsKeepTheirZeroWidthNonJoiners)
{
    const struct {
        QStringView key;
        QString english;
        QString persian;
    } cases[] = {
        {u"unbanDeviceConfirmText", QStringLiteral("Are you sure you want to unban device {ip}?"),
         QStringLiteral("آیا مطمئن هستید که می\u200Cخواهید مسدودیت دستگاه {ip} را بردارید؟")},
        {u"bannedDevices", QStringLiteral("Banned Devices"), QStringLiteral("دستگاه\u200Cهای مسدود")},
        {u"liveTraffic", QStringLiteral("Live Traffic"), QStringLiteral("ترافیک لحظه\u200Cای")},
        {u"timeoutError", QStringLiteral("Timeout error"), QStringLiteral("خطای زمان\u200Cبندی")},
        {u"wifiSharedProfileWarning",
         QStringLiteral(
             "Password changes apply to the shared security profile and may affect other wireless interfaces."),
         QStringLiteral("تغییر رمز عبور روی پروفایل امنیتی مشترک اعمال می\u200Cشود و ممکن است روی سایر رابط\u200Cهای "
                        "وایرلس هم تأثیر بگذارد.")},
        {u"yourDeviceIP", QStringLiteral("Your Device IP"), QStringLiteral("IP دستگاه شما")},
        {u"appTitle", QStringLiteral("Internet Management"), QStringLiteral("مدیریت انترنت")},
    };
    const AppLocalizations english(u"en");
    const AppLocalizations persian(u"fa");
    for (const auto &[key, englishText, persianText] : cases) {
        SCOPED_TRACE(key.toString().toStdString());
        EXPECT_EQ(english.text(key), englishText);
        EXPECT_EQ(persian.text(key), persianText);
    }
    for (QStringView key : {u"unbanDeviceConfirmText", u"bannedDevices", u"liveTraffic", u"timeoutError"}) {
        EXPECT_TRUE(persian.text(key).contains(zeroWidthNonJoiner)) << key.toString().toStdString();
    }
}

using Format = QString (AppLocalizations::*)(const QString &) const;

TEST(AppLocalizations, PlaceholdersOnlyInFormattedTextsAndArgumentsInsertedOnce)
{
    const struct {
        Format format;
        QStringView key;
        QString placeholder;
        QString english; // with the argument "<placeholder> & \1"
    } cases[] = {
        {&AppLocalizations::unbanDeviceConfirmTextWithIP, u"unbanDeviceConfirmText", QStringLiteral("{ip}"),
         QStringLiteral("Are you sure you want to unban device {ip} & \\1?")},
        {&AppLocalizations::banDeviceConfirmWithIP, u"banDeviceConfirm", QStringLiteral("{ip}"),
         QStringLiteral("Are you sure you want to ban device {ip} & \\1?")},
        {&AppLocalizations::speedSetSuccessfullyWithSpeed, u"speedSetSuccessfully", QStringLiteral("{speed}"),
         QStringLiteral("Speed limit set successfully: {speed} & \\1")},
        {&AppLocalizations::speedSettingErrorWithError, u"speedSettingError", QStringLiteral("{error}"),
         QStringLiteral("Error setting speed: {error} & \\1")},
        {&AppLocalizations::queueCreateErrorWithError, u"queueCreateError", QStringLiteral("{error}"),
         QStringLiteral("Error creating queue: {error} & \\1")},
        {&AppLocalizations::queueEditErrorWithError, u"queueEditError", QStringLiteral("{error}"),
         QStringLiteral("Error editing queue: {error} & \\1")},
        {&AppLocalizations::invalidPlatformWithPlatform, u"invalidPlatform", QStringLiteral("{platform}"),
         QStringLiteral("Invalid platform: {platform} & \\1")},
    };
    const AppLocalizations english(u"en");
    const AppLocalizations persian(u"fa");
    for (const auto &[format, key, placeholder, englishText] : cases) {
        SCOPED_TRACE(key.toString().toStdString());
        const QString argument = placeholder + QStringLiteral(" & \\1");
        EXPECT_EQ((english.*format)(argument), englishText);
        const QString persianText = (persian.*format)(argument);
        EXPECT_EQ(persianText.count(placeholder), 1);
        EXPECT_EQ(persianText.count(argument), 1);
    }

    const QStringList placeholders = {QStringLiteral("{ip}"), QStringLiteral("{speed}"), QStringLiteral("{error}"),
                                      QStringLiteral("{platform}")};
    for (const QString &key : AppLocalizations::keys()) {
        const auto entry = *AppLocalizations::entry(key);
        const auto formatted = std::find_if(std::begin(cases), std::end(cases),
                                            [&](const auto &formatCase) { return formatCase.key == key; });
        for (const QString &placeholder : placeholders) {
            const bool expected = formatted != std::end(cases) && formatted->placeholder == placeholder;
            EXPECT_EQ(entry.english.contains(placeholder), expected) << key.toStdString();
            EXPECT_EQ(entry.persian.contains(placeholder), expected) << key.toStdString();
        }
    }
}

TEST(AppLocalizations, ServiceErrorsInEitherLanguageShownInTheCurrentOne)
{
    const struct {
        const char *why;
        QStringView language;
        QString message;
        QString expected;
    } cases[] = {
        {"a queue command's own failure stays as raised, before every other rule", u"en",
         QStringLiteral("خطا در فرمان صف:"
                        " Connection error, Timeout"),
         QStringLiteral("خطا در فرمان صف:"
                        " Connection error, Timeout")},
        {"the queue command's time-out too", u"fa",
         QStringLiteral("Timeout در فرمان صف:"
                        " /queue/simple/add"),
         QStringLiteral("Timeout در فرمان صف:"
                        " /queue/simple/add")},
        {"a connection error wins over a time-out", u"en",
         QStringLiteral("Exception: Connection error: TimeoutException after 3000 ms"),
         QStringLiteral("Connection error")},
        {"Persian connection error under English", u"en",
         QStringLiteral("خطا در اتصال"
                        ": socket closed"),
         QStringLiteral("Connection error")},
        {"English connection error under Persian", u"fa", QStringLiteral("Connection error"),
         QStringLiteral("خطا در اتصال")},
        {"not connected", u"en", QStringLiteral("اتصال برقرار نشده"), QStringLiteral("Connection not established")},
        {"no device address", u"fa", QStringLiteral("Exception: Device IP address is required"),
         QStringLiteral("آدرس IP دستگاه الزامی است")},
        {"platform, with its detail", u"fa", QStringLiteral("Invalid platform: web"),
         QStringLiteral("پلتفرم نامعتبر:"
                        " web")},
        {"English queue edit error under Persian keeps its English detail", u"fa",
         QStringLiteral("Exception: Error editing queue: no such item (4)"),
         QStringLiteral("خطا در ویرایش queue:"
                        " no such item (4)")},
        {"editing is tried before creating", u"en", QStringLiteral("Error editing queue: Error creating queue: x"),
         QStringLiteral("Error editing queue: Error creating queue: x")},
        {"Persian queue create error under English", u"en",
         QStringLiteral("خطا در ایجاد queue:"
                        " failure: already have such name"),
         QStringLiteral("Error creating queue: failure: already have such name")},
        {"the phrase without its colon has no detail", u"en", QStringLiteral("Error setting speed"),
         QStringLiteral("Error setting speed: ")},
        {"the first match of either language counts", u"en",
         QStringLiteral("Error setting speed: A\n"
                        "خطا در تنظیم سرعت:"
                        " B"),
         QStringLiteral("Error setting speed: A")},
        {"blanks and line breaks after the colon are skipped; the detail ends with its line", u"en",
         QStringLiteral("Error setting speed:\n \n\t10M/5M \nsecond line"),
         QStringLiteral("Error setting speed: 10M/5M ")},
        {"a carriage return ends the line too", u"fa", QStringLiteral("Error setting speed: busy\r\nretry"),
         QStringLiteral("خطا در تنظیم سرعت:"
                        " busy")},
        {"time-out while editing a queue", u"en", QStringLiteral("Timeout در ویرایش queue"),
         QStringLiteral("Timeout editing queue")},
        {"time-out while creating a queue", u"fa", QStringLiteral("Timeout creating queue"),
         QStringLiteral("Timeout در ایجاد queue")},
        {"any other time-out", u"fa", QStringLiteral("Command timeout after 10000 ms"),
         QStringLiteral("خطای زمان\u200Cبندی")},
        {"the time-out test is case-sensitive", u"en", QStringLiteral("TIMEOUT"), QStringLiteral("TIMEOUT")},
        {"anything else stays as raised", u"en", QStringLiteral("no such command"), QStringLiteral("no such command")},
    };
    for (const auto &[why, language, message, expected] : cases) {
        EXPECT_EQ(AppLocalizations(language).localizeServiceError(message), expected) << why;
    }
}

TEST(AppLayout, DesktopFrom900LogicalPixels)
{
    const struct {
        qreal width;
        bool desktop;
    } cases[] = {{0, false}, {899, false}, {899.5, false}, {900, true}, {1920, true}};
    for (const auto &[width, desktop] : cases) {
        EXPECT_EQ(AppLayout::isDesktop(width), desktop) << width;
    }
}

TEST(TextDirection, RightToLeftWithOneHebrewOrArabicScriptCharacter)
{
    const struct {
        QString text;
        Qt::LayoutDirection direction;
    } cases[] = {
        {QString(), Qt::LeftToRight},
        {QStringLiteral(" \t\n "), Qt::LeftToRight},
        {QStringLiteral("Office WiFi"), Qt::LeftToRight},
        {QStringLiteral("12345"), Qt::LeftToRight},
        {QStringLiteral("Office ") + QChar(0x0633), Qt::RightToLeft}, // one Persian letter, last
        {QString(QChar(0x05D0)), Qt::RightToLeft},                    // Hebrew alef alone
        {QString(QChar(0xFE8D)), Qt::RightToLeft},                    // an Arabic presentation form
        {QString(QChar(0x06F1)) + QChar(0x06F2), Qt::RightToLeft},    // Persian digits are in the Arabic block
        // The edges of the ranges
        {QString(QChar(0x058F)), Qt::LeftToRight},
        {QString(QChar(0x0590)), Qt::RightToLeft},
        {QString(QChar(0x077F)), Qt::RightToLeft},
        {QString(QChar(0x0780)), Qt::LeftToRight},
        {QString(QChar(0x08A0)), Qt::RightToLeft},
        {QString(QChar(0xFB1C)), Qt::LeftToRight},
        {QString(QChar(0xFB1D)), Qt::RightToLeft},
        {QString(QChar(0xFDFF)), Qt::RightToLeft},
        {QString(QChar(0xFE6F)), Qt::LeftToRight},
        // A byte-order mark is blank on its own but counts beside other text.
        {QString(QChar(0xFEFF)), Qt::LeftToRight},
        {QStringLiteral("a") + QChar(0xFEFF), Qt::RightToLeft},
    };
    for (const auto &[text, direction] : cases) {
        EXPECT_EQ(detectInputTextDirection(text), direction) << text.toStdString();
    }
}
} // namespace

#include "utils/app_localizations.h"

#include <QRegularExpression>

#include <initializer_list>

namespace {
// The Persian texts keep their zero-width non-joiners (U+200C) inside compound words, written as escapes so
// that they stay visible here.
constexpr AppLocalizations::Entry entries[] = {
    // Shared by several screens
    {u"errorUnbanning", u"Error unbanning device", u"خطا در رفع مسدودیت"},
    {u"error", u"Error", u"خطا"},
    {u"cancel", u"Cancel", u"لغو"},
    {u"unbanDeviceConfirmText", u"Are you sure you want to unban device {ip}?",
     u"آیا مطمئن هستید که می\u200Cخواهید مسدودیت دستگاه {ip} را بردارید؟"},
    {u"unbanDevice", u"Unban Device", u"رفع مسدودیت دستگاه"},
    {u"pendingApproval", u"Pending Approval", u"در انتظار تایید"},
    {u"unknownDevice", u"Unknown Device", u"دستگاه ناشناس"},
    {u"device", u"Device", u"دستگاه"},
    {u"retry", u"Retry", u"تلاش مجدد"},
    {u"wifiSettings", u"WiFi Settings", u"تنظیمات وایفای"},
    {u"wifiPasswordLabel", u"Password", u"رمز عبور"},
    // Log-in screen
    {u"login", u"Login", u"ورود"},
    {u"invalidUsernameOrPassword", u"Invalid username or password", u"نام کاربری یا رمز عبور نامعتبر است"},
    {u"errorConnecting", u"Error connecting: ", u"خطا در اتصال: "},
    {u"deadSession", u"Connected, but the session ended at once. Please try again.",
     u"اتصال برقرار شد اما نشست قطع شد. لطفاً دوباره تلاش کنید."},
    {u"loginNotRemembered", u"You are logged in, but this computer could not remember the log-in",
     u"وارد شدید، اما این رایانه نتوانست ورود را به خاطر بسپارد"},
    {u"savedLoginNotRemoved", u"Your session has expired, but the saved log-in could not be removed: ",
     u"نشست شما به پایان رسید، اما ورود ذخیره\u200Cشده حذف نشد: "},
    {u"rememberMe", u"Remember me", u"مرا به خاطر بسپار"},
    {u"enterPassword", u"Enter your password", u"رمز عبور خود را وارد کنید"},
    {u"pleaseEnterPassword", u"Please enter password", u"لطفاً رمز عبور را وارد کنید"},
    {u"username", u"Username", u"نام کاربری"},
    {u"usernameHint", u"username", u"نام کاربری"},
    {u"pleaseEnterUsername", u"Please enter username", u"لطفاً نام کاربری را وارد کنید"},
    {u"pleaseEnterRouterInfo", u"Please enter your information", u"لطفاً اطلاعات خود را وارد کنید"},
    // Home screen
    {u"noBannedDevices", u"No banned devices found", u"هیچ دستگاه مسدود شده\u200Cای یافت نشد"},
    {u"banned", u"Banned", u"مسدود"},
    {u"bannedDevice", u"Banned Device", u"دستگاه مسدود شده"},
    {u"unbanDeviceTooltip", u"Unban Device", u"رفع مسدودیت"},
    {u"deviceUnbannedSuccess", u"Device unbanned successfully", u"مسدودیت دستگاه با موفقیت برداشته شد"},
    {u"unban", u"Unban", u"رفع مسدودیت"},
    {u"reject", u"Reject", u"رد"},
    {u"approve", u"Approve", u"تایید"},
    {u"rejectError", u"Error rejecting device", u"خطا در رد دستگاه"},
    {u"approveError", u"Error approving device", u"خطا در تایید دستگاه"},
    {u"deviceRejected", u"Device rejected", u"دستگاه رد و مسدود شد"},
    {u"deviceApproved", u"Device approved", u"دستگاه تایید شد"},
    {u"deviceBannedSuccess", u"Device banned successfully", u"دستگاه با موفقیت مسدود شد"},
    {u"bannedListUnreadable",
     u"The banned-device list could not be read; it was kept aside as it is and nothing was written over it",
     u"فهرست دستگاه\u200Cهای مسدود خوانده نشد؛ همان\u200Cطور که بود کنار گذاشته شد و چیزی روی آن نوشته نشد"},
    {u"noConnectedDevices", u"No connected devices found", u"هیچ دستگاه متصلی یافت نشد"},
    {u"bannedDevices", u"Banned Devices", u"دستگاه\u200Cهای مسدود"},
    {u"connectedDevices", u"Connected Devices", u"دستگاه\u200Cهای متصل"},
    {u"deviceOnline", u"Online", u"آنلاین"},
    {u"deviceOffline", u"Offline", u"آفلاین"},
    {u"lockNewConnections", u"Lock New Connections", u"قفل اتصال جدید"},
    {u"lockNewConnectionsActive", u"Lock New Connections (Active)", u"قفل اتصال جدید (فعال)"},
    {u"lockStatusError", u"Error changing lock status", u"خطا در تغییر وضعیت قفل"},
    {u"lockNewConnectionsDisabled", u"New connections unlocked", u"قفل اتصال جدید غیرفعال شد"},
    {u"lockNewConnectionsEnabled", u"New connections locked", u"قفل اتصال جدید فعال شد"},
    {u"yourDeviceIP", u"Your Device IP", u"IP دستگاه شما"},
    {u"user", u"User", u"کاربر"},
    {u"appTitle", u"Internet Management", u"مدیریت انترنت"},
    // Web page screen
    {u"internetService", u"Internet Service", u"سرویس انترنت"},
    {u"pageLoadFailedTitle", u"The page could not be loaded", u"خطا در بارگذاری"},
    {u"pageNoInternet", u"This computer is not connected to the internet", u"این رایانه به اینترنت وصل نیست"},
    {u"pageNotFound", u"The address could not be found", u"این آدرس پیدا نشد"},
    {u"pageRefused", u"The site refused the connection", u"سایت اتصال را نپذیرفت"},
    {u"pageTimedOut", u"The site did not answer in time", u"سایت به موقع پاسخ نداد"},
    {u"pageCertificate", u"The site's security certificate could not be trusted",
     u"گواهی امنیتی سایت قابل اعتماد نیست"},
    {u"pageHttpError", u"The site answered with an error (HTTP {status})", u"سایت با خطا پاسخ داد (HTTP {status})"},
    {u"pageOtherError", u"Something went wrong while loading the page", u"در بارگذاری صفحه خطایی رخ داد"},
    {u"pageBack", u"Back", u"بازگشت"},
    {u"pageForward", u"Forward", u"جلو"},
    {u"pageReload", u"Reload", u"بارگذاری مجدد"},
    {u"changeAddress", u"Change address", u"تغییر آدرس"},
    {u"enterSiteAddress", u"Enter the site address", u"ورود آدرس سایت"},
    {u"loadPage", u"Load", u"بارگذاری"},
    // Connection test screen
    {u"connTestTitle", u"MikroTik connection test", u"تست اتصال MikroTik"},
    {u"connTestAddress", u"IP address or host name", u"آدرس IP یا نام میزبان"},
    {u"connTestPort", u"Port", u"پورت"},
    {u"connTestPasswordHint", u"Enter the password", u"رمز عبور را وارد کنید"},
    {u"connTestUseSsl", u"Use SSL", u"استفاده از SSL"},
    {u"connTestSslHint", u"Use SSL on port 2752 for a secure connection",
     u"برای اتصال امن از SSL روی پورت 2752 استفاده کنید"},
    {u"connTestConnecting", u"Connecting...", u"در حال اتصال..."},
    {u"connTestConnect", u"Test connection", u"تست اتصال"},
    {u"connTestFetching", u"Fetching...", u"در حال دریافت..."},
    {u"connTestClients", u"Test getting clients", u"تست دریافت کلاینت\u200Cها"},
    {u"connTestResult", u"Test result", u"نتیجه تست"},
    {u"close", u"Close", u"بستن"},
    {u"connTestSucceeded", u"Connected successfully! ✅", u"اتصال با موفقیت برقرار شد! ✅"},
    {u"connTestFailed", u"Could not connect. Please check the details. ❌",
     u"اتصال برقرار نشد. لطفاً اطلاعات را بررسی کنید. ❌"},
    {u"connTestConnectFirst", u"Connect first", u"ابتدا اتصال را برقرار کنید"},
    {u"connTestAddressMissing", u"Please enter the IP address", u"لطفاً آدرس IP را وارد کنید"},
    {u"connTestPortMissing", u"Please enter the port", u"لطفاً پورت را وارد کنید"},
    {u"connTestPortInvalid", u"The port must be a number from 1 to 65535", u"پورت باید عددی بین 1 تا 65535 باشد"},
    {u"connTestClientCount", u"Clients: ", u"تعداد کلاینت\u200Cها: "},
    {u"connTestHotspot", u"Hotspot: ", u"هات\u200Cاسپات: "},
    {u"connTestWireless", u"Wireless: ", u"وایرلس: "},
    // Device detail screen
    {u"errorSettingSpeed", u"Error setting speed limit", u"خطا در تنظیم سرعت"},
    {u"speedSetSuccessfully", u"Speed limit set successfully: {speed}", u"سرعت با موفقیت تنظیم شد: {speed}"},
    {u"speedSetTimeout", u"Speed limit setting timeout", u"زمان تنظیم سرعت به پایان رسید"},
    {u"speedRemoveTimeout", u"Speed limit removal timeout", u"زمان حذف سرعت به پایان رسید."},
    {u"speedLimitRemoved", u"Speed limit removed", u"سرعت اختصاصی حذف شد"},
    {u"noSpeedLimitToRemove", u"No speed limit to remove.", u"سرعت اختصاصی برای حذف پیدا نشد."},
    {u"errorRemovingSpeed", u"Error removing speed limit: ", u"خطا در حذف سرعت: "},
    {u"removeSpeedLimit", u"Remove Limit", u"حذف سرعت"},
    {u"speedUnit", u"Unit", u"واحد"},
    {u"speedInvalidNumber", u"Enter a valid number", u"عدد معتبر وارد کنید"},
    {u"errorBanning", u"Error banning device", u"خطا در مسدود کردن دستگاه"},
    {u"currentDeviceBadge", u"You", u"شما"},
    {u"staticBadge", u"Static", u"ثابت"},
    {u"deviceDetails", u"Device Details", u"جزئیات دستگاه"},
    {u"banDevice", u"Ban Device", u"مسدود کردن"},
    {u"cannotBanCurrentDevice", u"You cannot ban the current device you are using.",
     u"امکان مسدود کردن دستگاهی که با آن وارد برنامه شده\u200Cاید وجود ندارد."},
    {u"banDeviceConfirm", u"Are you sure you want to ban device {ip}?",
     u"آیا مطمئن هستید که می\u200Cخواهید دستگاه {ip} را مسدود کنید؟"},
    {u"save", u"Save", u"ذخیره"},
    {u"setSpeedLimit", u"Set Speed Limit", u"تنظیم سرعت"},
    {u"operations", u"Operations", u"عملیات"},
    {u"deviceName", u"Device Name", u"نام دستگاه"},
    {u"deviceNameSaveError", u"Error saving device name", u"خطا در ذخیره نام دستگاه"},
    {u"deviceNameSaved", u"Device name saved", u"نام دستگاه ذخیره شد"},
    {u"deviceNameRequired", u"Please enter a device name", u"لطفاً نام دستگاه را وارد کنید"},
    {u"download", u"Download", u"دانلود"},
    {u"upload", u"Upload", u"آپلود"},
    {u"speedLimit", u"Speed Limit", u"محدودیت سرعت"},
    {u"fastTrackBypassesSpeedLimits",
     u"FastTrack is on in the router's firewall: fast-tracked traffic bypasses speed limits",
     u"قابلیت FastTrack در فایروال روتر روشن است: ترافیکی که از آن می\u200Cگذرد محدودیت سرعت را دور می\u200Cزند"},
    {u"thisDeviceIsBanned", u"This device is banned", u"این دستگاه مسدود شده است"},
    {u"signalStrength", u"Signal Strength", u"قدرت سیگنال"},
    {u"connectionTime", u"Connection Time", u"زمان اتصال"},
    {u"hostname", u"Hostname", u"نام میزبان"},
    {u"macAddress", u"MAC Address", u"آدرس MAC"},
    {u"liveTraffic", u"Live Traffic", u"ترافیک لحظه\u200Cای"},
    {u"ipAddress", u"IP Address", u"آدرس IP"},
    {u"unknown", u"Unknown", u"نامشخص"},
    {u"type", u"Type", u"نوع"},
    {u"deviceInformation", u"Device Information", u"اطلاعات دستگاه"},
    // App settings screen
    {u"logoutMessage", u"Logout from account", u"خروج از حساب کاربری"},
    {u"logout", u"Logout", u"خروج از حساب"},
    {u"dark", u"Dark", u"تاریک"},
    {u"light", u"Light", u"روشن"},
    {u"system", u"System", u"سیستم"},
    {u"darkMode", u"Theme Mode", u"حالت تم"},
    {u"persian", u"Persian", u"فارسی"},
    {u"english", u"English", u"انگلیسی"},
    {u"language", u"Language", u"زبان برنامه"},
    {u"wifiSettingsSubtitle", u"Change network name and password", u"تغییر نام و رمز شبکه"},
    {u"settings", u"Settings", u"تنظیمات"},
    {u"logoutConfirm", u"Are you sure you want to logout from your account?",
     u"آیا مطمئن هستید که می\u200Cخواهید از حساب کاربری خارج شوید؟"},
    {u"followSystem", u"Follow System", u"پیروی از سیستم"},
    {u"lightMode", u"Light Mode", u"حالت روشن"},
    {u"languageChangeError", u"Error changing language", u"خطا در تغییر زبان"},
    {u"languageChanged", u"Language changed successfully", u"زبان با موفقیت تغییر یافت"},
    {u"routerTextEncoding", u"Router text encoding", u"کدگذاری متن‌های روتر"},
    {u"routerTextEncodingHint", u"For names that older Windows tools wrote on the router",
     u"برای نام‌هایی که ابزارهای قدیمی ویندوز روی روتر نوشته‌اند"},
    {u"encodingWindows1256", u"Windows-1256 (Persian, Arabic)", u"ویندوز ۱۲۵۶ (فارسی، عربی)"},
    {u"encodingWindows1252", u"Windows-1252 (Western European)", u"ویندوز ۱۲۵۲ (اروپای غربی)"},
    {u"encodingWindows1251", u"Windows-1251 (Cyrillic)", u"ویندوز ۱۲۵۱ (سیریلیک)"},
    {u"encodingUtf8Only", u"UTF-8 only", u"فقط UTF-8"},
    {u"encodingUtf8OnlyHint", u"Other texts show as replacement marks", u"متن‌های دیگر با نشانه جایگزین نمایش داده می‌شوند"},
    {u"routerTextEncodingChanged", u"Router text encoding changed", u"کدگذاری متن‌های روتر تغییر کرد"},
    // Wi-Fi settings screens
    {u"wifiConnectionLost", u"Connection to router was lost", u"اتصال به روتر قطع شده است"},
    {u"wifiNoInterface", u"No wireless interface found", u"رابط وایرلس یافت نشد"},
    {u"routerInfoNotLoaded", u"The router's information could not be loaded. Please try again.",
     u"اطلاعات روتر بارگذاری نشد. لطفاً دوباره تلاش کنید."},
    {u"wifiInfoTitle", u"WiFi Information", u"اطلاعات Wifi"},
    {u"wifiReadTimeout", u"The router did not send its Wi-Fi settings in time",
     u"روتر تنظیمات وایفای را به موقع نفرستاد"},
    {u"wifiNameEmpty", u"The network name cannot be empty", u"نام شبکه نمی\u200Cتواند خالی باشد"},
    {u"wifiNameTooLong", u"At most 32 characters", u"حداکثر ۳۲ کاراکتر"},
    {u"wifiPasswordTooShort", u"The password must be at least 8 characters", u"رمز عبور باید حداقل ۸ کاراکتر باشد"},
    {u"wifiPasswordTooLong", u"At most 63 characters", u"حداکثر ۶۳ کاراکتر"},
    {u"wifiNoChange", u"Nothing has changed", u"هیچ تغییری وجود ندارد"},
    {u"wifiNoSavedCredentials", u"No saved credentials", u"اعتبارنامه ذخیره نشده است"},
    {u"wifiReconnectFailed", u"Could not connect", u"اتصال برقرار نشد"},
    {u"wifiPasswordUnchanged", u"(unchanged)", u"(بدون تغییر)"},
    {u"wifiInterfaceDisabled", u"{name} (disabled)", u"{name} (غیرفعال)"},
    {u"wifiHidden", u"Hidden", u"مخفی"},
    {u"wifiVisible", u"Visible", u"قابل نمایش"},
    {u"wifiSummaryName", u"WiFi name", u"نام وایفای"},
    {u"wifiSummaryPassword", u"WiFi password", u"رمز وایفای"},
    {u"wifiSummaryVisibility", u"Visibility", u"حالت نمایش"},
    {u"showPassword", u"Show password", u"نمایش رمز"},
    {u"hidePassword", u"Hide password", u"پنهان کردن رمز"},
    {u"wifiManagedByCapsman", u"CAPsMAN manages this interface: change its settings in CAPsMAN.",
     u"این رابط را CAPsMAN مدیریت می‌کند؛ تنظیمات آن را در CAPsMAN تغییر دهید."},
    {u"wifiCapsmanMayOverride", u"A CAPsMAN on the network may override these settings.",
     u"ممکن است یک CAPsMAN در شبکه این تنظیمات را تغییر دهد."},
    {u"wifiLoading", u"Loading WiFi settings...", u"در حال خواندن تنظیمات وایفای..."},
    {u"wifiSave", u"Save Changes", u"ذخیره تغییرات"},
    {u"wifiHideSsidSubtitle", u"Devices will not see the network name", u"دستگاه\u200Cها نام شبکه را نمی\u200Cبینند"},
    {u"wifiHideSsid", u"Hide Network Name", u"مخفی کردن نام شبکه"},
    {u"wifiSharedProfileWarning",
     u"Password changes apply to the shared security profile and may affect other wireless interfaces.",
     u"تغییر رمز عبور روی پروفایل امنیتی مشترک اعمال می\u200Cشود و ممکن است روی سایر رابط\u200Cهای وایرلس هم تأثیر "
     u"بگذارد."},
    {u"wifiPasswordHint", u"New password", u"رمز عبور جدید"},
    {u"wifiNameLabel", u"Network Name (SSID)", u"نام شبکه (SSID)"},
    {u"wifiInterfaceLabel", u"Wireless interface", u"رابط وایرلس"},
    {u"wifiReconnect", u"Reconnect", u"اتصال مجدد"},
    {u"wifiBackWithoutClose", u"Back without closing", u"بازگشت بدون بستن"},
    {u"wifiCloseApp", u"Close app", u"بستن برنامه"},
    {u"wifiSaveSuccessReconnectBody",
     u"To use the app again, please close the application, reconnect to your WiFi network, then open the app again.",
     u"برای استفاده مجدد لطفاً برنامه را بسته نمایید، دوباره به وایفای خود متصل شوید، مجدداً برنامه را باز کنید."},
    {u"wifiSaveSuccess", u"WiFi settings saved successfully", u"تنظیمات وایفای با موفقیت ذخیره شد"},
    {u"wifiSaveSuccessTitle", u"Saved successfully", u"اطلاعات با موفقیت ذخیره شد"},
    // Errors of the router operations, mapped by localizeServiceError
    {u"timeoutError", u"Timeout error", u"خطای زمان\u200Cبندی"},
    {u"queueCreateTimeout", u"Timeout creating queue", u"Timeout در ایجاد queue"},
    {u"queueEditTimeout", u"Timeout editing queue", u"Timeout در ویرایش queue"},
    {u"speedSettingError", u"Error setting speed: {error}", u"خطا در تنظیم سرعت: {error}"},
    {u"queueCreateError", u"Error creating queue: {error}", u"خطا در ایجاد queue: {error}"},
    {u"queueEditError", u"Error editing queue: {error}", u"خطا در ویرایش queue: {error}"},
    {u"invalidPlatform", u"Invalid platform: {platform}", u"پلتفرم نامعتبر: {platform}"},
    {u"deviceIpRequired", u"Device IP address is required", u"آدرس IP دستگاه الزامی است"},
    {u"connectionNotEstablishedError", u"Connection not established", u"اتصال برقرار نشده"},
    {u"connectionError", u"Connection error", u"خطا در اتصال"},
};

const AppLocalizations::Entry *findEntry(QStringView key)
{
    for (const AppLocalizations::Entry &entry : entries) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

bool containsAny(const QString &message, std::initializer_list<QStringView> phrases)
{
    for (QStringView phrase : phrases) {
        if (message.contains(phrase)) {
            return true;
        }
    }
    return false;
}

// The text after "<phrase>:" in either language: blanks and line breaks after the colon are skipped and the
// detail runs to the end of that line. The first match counts; empty when the phrase stands without its
// colon. Line breaks are spelt out rather than left to ".", which would let a carriage return through.
QString detailAfter(const QString &message, QStringView persianPhrase, QStringView englishPhrase)
{
    const QString restOfLine = QStringLiteral("\\s*([^\\n\\r\\x{2028}\\x{2029}]+)");
    const QRegularExpression pattern(QRegularExpression::escape(persianPhrase) + QLatin1Char(':') + restOfLine +
                                         QLatin1Char('|') + QRegularExpression::escape(englishPhrase) +
                                         QLatin1Char(':') + restOfLine,
                                     QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(message);
    if (match.hasCaptured(1)) {
        return match.captured(1);
    }
    return match.captured(2);
}
} // namespace

AppLocalizations::AppLocalizations(const QLocale &locale)
    : _locale(locale)
    , _english(_canonicalLanguageCode(locale) == QLatin1String("en"))
{
}

AppLocalizations::AppLocalizations(QStringView languageCode)
    : AppLocalizations(QLocale(languageCode))
{
}

QString AppLocalizations::_canonicalLanguageCode(const QLocale &locale)
{
    // QLocale has already replaced deprecated codes ("iw" reads as Hebrew and is named "he").
    return QLocale::languageToCode(locale.language());
}

QString AppLocalizations::text(QStringView key) const
{
    const Entry *entry = findEntry(key);
    if (!entry) {
        return QString();
    }
    return (_english ? entry->english : entry->persian).toString();
}

bool AppLocalizations::hasKey(QStringView key)
{
    return findEntry(key) != nullptr;
}

QStringList AppLocalizations::keys()
{
    QStringList keys;
    keys.reserve(std::size(entries));
    for (const Entry &entry : entries) {
        keys.append(entry.key.toString());
    }
    return keys;
}

std::optional<AppLocalizations::Entry> AppLocalizations::entry(QStringView key)
{
    if (const Entry *entry = findEntry(key)) {
        return *entry;
    }
    return std::nullopt;
}

bool AppLocalizations::isSupportedLanguage(const QLocale &locale)
{
    const QString code = _canonicalLanguageCode(locale);
    return code == QLatin1String("en") || code == QLatin1String("fa");
}

QString AppLocalizations::_formatted(QStringView key, QLatin1String placeholder, const QString &argument) const
{
    // QString::replace goes left to right and never looks at what it inserted, so an argument that holds a
    // placeholder stays as given.
    return text(key).replace(placeholder, argument);
}

QString AppLocalizations::unbanDeviceConfirmTextWithIP(const QString &ip) const
{
    return _formatted(u"unbanDeviceConfirmText", QLatin1String("{ip}"), ip);
}

QString AppLocalizations::banDeviceConfirmWithIP(const QString &ip) const
{
    return _formatted(u"banDeviceConfirm", QLatin1String("{ip}"), ip);
}

QString AppLocalizations::speedSetSuccessfullyWithSpeed(const QString &speed) const
{
    return _formatted(u"speedSetSuccessfully", QLatin1String("{speed}"), speed);
}

QString AppLocalizations::speedSettingErrorWithError(const QString &error) const
{
    return _formatted(u"speedSettingError", QLatin1String("{error}"), error);
}

QString AppLocalizations::queueCreateErrorWithError(const QString &error) const
{
    return _formatted(u"queueCreateError", QLatin1String("{error}"), error);
}

QString AppLocalizations::queueEditErrorWithError(const QString &error) const
{
    return _formatted(u"queueEditError", QLatin1String("{error}"), error);
}

QString AppLocalizations::invalidPlatformWithPlatform(const QString &platform) const
{
    return _formatted(u"invalidPlatform", QLatin1String("{platform}"), platform);
}

QString AppLocalizations::localizeServiceError(const QString &message) const
{
    // The order matters: a queue command's own failure is shown as the router gave it, and a connection
    // failure wins over a time-out that the same text mentions.
    if (containsAny(message, {u"خطا در فرمان صف:", u"Timeout در فرمان صف:"})) {
        return message;
    }
    if (containsAny(message, {u"خطا در اتصال", u"Connection error"})) {
        return text(u"connectionError");
    }
    if (containsAny(message, {u"اتصال برقرار نشده", u"Connection not established"})) {
        return text(u"connectionNotEstablishedError");
    }
    if (containsAny(message, {u"آدرس IP دستگاه الزامی است", u"Device IP address is required"})) {
        return text(u"deviceIpRequired");
    }
    if (containsAny(message, {u"پلتفرم نامعتبر", u"Invalid platform"})) {
        return invalidPlatformWithPlatform(detailAfter(message, u"پلتفرم نامعتبر", u"Invalid platform"));
    }
    if (containsAny(message, {u"خطا در ویرایش queue", u"Error editing queue"})) {
        return queueEditErrorWithError(detailAfter(message, u"خطا در ویرایش queue", u"Error editing queue"));
    }
    if (containsAny(message, {u"خطا در ایجاد queue", u"Error creating queue"})) {
        return queueCreateErrorWithError(detailAfter(message, u"خطا در ایجاد queue", u"Error creating queue"));
    }
    if (containsAny(message, {u"خطا در تنظیم سرعت", u"Error setting speed"})) {
        return speedSettingErrorWithError(detailAfter(message, u"خطا در تنظیم سرعت", u"Error setting speed"));
    }
    if (containsAny(message, {u"Timeout", u"timeout"})) {
        if (containsAny(message, {u"ویرایش queue", u"editing queue"})) {
            return text(u"queueEditTimeout");
        }
        if (containsAny(message, {u"ایجاد queue", u"creating queue"})) {
            return text(u"queueCreateTimeout");
        }
        return text(u"timeoutError");
    }
    return message;
}

// The router's Wi-Fi settings: read with two prints, changed by one uploaded script.
#include "services/mikrotik/router_wifi_settings.h"

#include "core/app_error.h"
#include "core/completion.h"
#include "core/log.h"
#include "core/tasks.h"
#include "models/routeros_flags.h"
#include "routeros/routeros_errors.h"
#include "routeros/routeros_script_text.h"
#include "services/mikrotik/router_info_reader.h"
#include "utils/wifi_credentials.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace {
const QString logPrefix = QStringLiteral("[WIFI_SETTINGS] ");
const QString defaultProfile = QStringLiteral("default");
const QString defaultInterface = QStringLiteral("wlan1");
const QString scriptPolicy = QStringLiteral("=policy=read,write,policy,test");

// Whether the router refused because of the account's rights. Only its own words count: the error's text
// also holds the command's summary, whose policy words would match any failure.
bool isPermissionRefusal(const std::exception_ptr &error)
{
    const TrapError *refusal = findCause<TrapError>(error);
    if (!refusal) {
        return false;
    }
    const QString message = refusal->routerMessage().toLower();
    return message.contains(QLatin1String("policy")) || message.contains(QLatin1String("permission")) ||
           message.contains(QLatin1String("denied"));
}

// Sent straight on the channel and never awaited by the save: the wireless restart may cut this PC off
// before the answer comes. `answered` settles with whether the router answered the run at all (done, or
// refused); a connection that dropped or a run that timed out is no answer.
QCoro::Task<void> runScript(std::shared_ptr<RouterOSClientV2> channel, QStringList words, Completion<bool> answered)
{
    try {
        if (!channel) {
            throw AppError(RouterOSClientV2::notUsableText);
        }
        QCoro::Task<Reply> run = channel->talk(words, RouterWifiSettings::runTimeout);
        co_await std::move(run);
        answered.resolve(true);
    } catch (...) {
        logLine(logPrefix + QStringLiteral("ℹ️ Script triggered, connection may drop (expected): ") +
                errorText(std::current_exception()));
        answered.resolve(findCause<TrapError>(std::current_exception()) != nullptr);
    }
}

template<typename T>
QCoro::Task<void> wakeWhenDone(Completion<T> done, Completion<> wake)
{
    try {
        co_await done;
    } catch (...) {
    }
    wake.resolve();
}
} // namespace

RouterWifiSettings::RouterWifiSettings(std::shared_ptr<MikroTikSession> session,
                                       std::shared_ptr<RouterInfoReader> routerInfo)
    : MikroTikConcern(std::move(session))
    , _routerInfo(std::move(routerInfo))
{
}

QString RouterWifiSettings::_escapeRouterOsString(const QString &text)
{
    return routeros::escapeScriptString(text);
}

QString RouterWifiSettings::_quoted(const QString &text)
{
    return routeros::quotedScriptString(text);
}

const ReplyRow *RouterWifiSettings::_chooseInterface(const Reply &interfaces,
                                                     const std::optional<QString> &interfaceId)
{
    const QString wanted = interfaceId.value_or(QString());
    for (const ReplyRow &row : interfaces) {
        const bool matches = wanted.isEmpty() ? !isRouterOsYes(row.value(QStringLiteral("disabled")))
                                              : row.value(QStringLiteral(".id")) == wanted;
        if (matches) {
            return &row;
        }
    }
    return interfaces.isEmpty() ? nullptr : &interfaces.first();
}

QCoro::Task<OrderedMap> RouterWifiSettings::getWifiSettings(std::optional<QString> interfaceId)
{
    auto self = shared_from_this();
    logLine(logPrefix + QStringLiteral("getWifiSettings(interfaceId=") + interfaceId.value_or(QStringLiteral("null")) +
            QLatin1Char(')'));
    // Its answer is not needed: a command without a connection fails on its own.
    co_await _session->ensureConnected();
    // Where the package cannot be told (a router without any Wi-Fi menu included), the legacy menus answer.
    const WirelessPackage package = co_await _routerInfo->_wirelessPackage();
    if (isWifiPackage(package)) {
        co_return co_await _getWifiPackageSettings(package, std::move(interfaceId));
    }
    QStringList command{
        QStringLiteral("/interface/wireless/print"),
        _proplist({QStringLiteral(".id"), QStringLiteral("name"), QStringLiteral("ssid"), QStringLiteral("hide-ssid"),
                   QStringLiteral("security-profile"), QStringLiteral("disabled")})};
    const Reply interfaces = co_await _talk(std::move(command), readTimeout);
    if (interfaces.isEmpty()) {
        throw AppError(noInterfaces);
    }

    const ReplyRow *chosen = _chooseInterface(interfaces, interfaceId);

    const QString profileName = chosen->value(QStringLiteral("security-profile"), defaultProfile);
    const OrderedMap profile = co_await _resolveWirelessSecurityProfile(profileName);

    QVariantList list;
    int sharedProfileCount = 0;
    for (const ReplyRow &row : interfaces) {
        const QString rowProfile = row.value(QStringLiteral("security-profile"), defaultProfile);
        if (rowProfile == profileName) {
            ++sharedProfileCount;
        }
        list.append(QVariantMap{{QStringLiteral("id"), row.value(QStringLiteral(".id"))},
                                {QStringLiteral("name"), row.value(QStringLiteral("name"))},
                                {QStringLiteral("disabled"), isRouterOsYes(row.value(QStringLiteral("disabled")))},
                                {QStringLiteral("security_profile"), rowProfile}});
    }

    QString password = profile.value(QStringLiteral("wpa2-pre-shared-key")).toString();
    if (password.isEmpty()) {
        password = profile.value(QStringLiteral("wpa-pre-shared-key")).toString();
    }
    const QVariant authentication = profile.value(QStringLiteral("authentication-types"));
    OrderedMap settings{
        {QStringLiteral("interface_id"), chosen->value(QStringLiteral(".id"))},
        {QStringLiteral("interface_name"), chosen->value(QStringLiteral("name"), defaultInterface)},
        {QStringLiteral("ssid"), chosen->value(QStringLiteral("ssid"))},
        {QStringLiteral("hide_ssid"), isRouterOsYes(chosen->value(QStringLiteral("hide-ssid")))},
        {QStringLiteral("security_profile_name"), profileName},
        {QStringLiteral("security_profile_id"), profile.value(QStringLiteral(".id")).toString()},
        {QStringLiteral("password"), password},
        {QStringLiteral("authentication_types"),
         authentication.isValid() ? authentication.toString() : QStringLiteral("wpa2-psk")},
        {QStringLiteral("interfaces"), list},
        {QStringLiteral("shared_profile_count"), sharedProfileCount},
    };
    co_return settings;
}

QCoro::Task<OrderedMap> RouterWifiSettings::_resolveWirelessSecurityProfile(QString name)
{
    auto self = shared_from_this();
    QStringList command{QStringLiteral("/interface/wireless/security-profiles/print"),
                        _proplist({QStringLiteral(".id"), QStringLiteral("name"), QStringLiteral("mode"),
                                   QStringLiteral("default"), QStringLiteral("wpa2-pre-shared-key"),
                                   QStringLiteral("wpa-pre-shared-key"), QStringLiteral("authentication-types")})};
    const Reply profiles = co_await _talk(std::move(command), readTimeout);
    if (profiles.isEmpty()) {
        co_return OrderedMap();
    }
    QString target = name.trimmed();
    if (target.isEmpty()) {
        target = defaultProfile;
    }
    const auto findFirst = [&profiles](const auto &matches) -> const ReplyRow * {
        for (const ReplyRow &row : profiles) {
            if (matches(row)) {
                return &row;
            }
        }
        return nullptr;
    };
    const ReplyRow *found = findFirst([&](const ReplyRow &row) { return row.value(QStringLiteral("name")) == target; });
    if (!found) {
        found = findFirst([&](const ReplyRow &row) {
            return row.value(QStringLiteral("name")).compare(target, Qt::CaseInsensitive) == 0;
        });
    }
    if (!found) {
        found = findFirst([](const ReplyRow &row) { return isRouterOsYes(row.value(QStringLiteral("default"))); });
    }
    if (!found) {
        found = &profiles.first();
    }
    OrderedMap profile;
    for (const auto &[attribute, value] : *found) {
        profile.insert(attribute, value);
    }
    co_return profile;
}

QString RouterWifiSettings::_buildScript(bool hidden, const QString &interfaceName,
                                         const std::optional<QString> &newKey, const QString &profileName,
                                         const QString &ssid, bool forLog)
{
    QString script;
    if (newKey) {
        const QString key = forLog ? QStringLiteral("<omitted>") : _quoted(*newKey);
        script += QStringLiteral("/interface wireless security-profiles set [find name=") + _quoted(profileName) +
                  QStringLiteral("] wpa2-pre-shared-key=") + key + QStringLiteral(" wpa-pre-shared-key=") + key +
                  QLatin1Char('\n');
    }
    script += QStringLiteral("/interface wireless set [find name=") + _quoted(interfaceName) +
              QStringLiteral("] ssid=") + _quoted(ssid) + QStringLiteral(" hide-ssid=") +
              (hidden ? QStringLiteral("yes") : QStringLiteral("no")) + QLatin1Char('\n');
    script += QStringLiteral("/system script remove [find name=") + _quoted(scriptName) + QStringLiteral("]\n");
    return script.trimmed();
}

QCoro::Task<QStringList> RouterWifiSettings::_findScriptIds()
{
    auto self = shared_from_this();
    QStringList command{QStringLiteral("/system/script/print"), QStringLiteral("?name=") + scriptName,
                        _proplist({QStringLiteral(".id"), QStringLiteral("name")})};
    Reply rows;
    try {
        rows = co_await _talk(std::move(command), scriptLookupTimeout);
    } catch (...) {
        rows.clear();
    }
    QStringList ids;
    for (const ReplyRow &row : rows) {
        if (const QString id = row.value(QStringLiteral(".id")); !id.isEmpty()) {
            ids.append(id);
        }
    }
    co_return ids;
}

QCoro::Task<void> RouterWifiSettings::_removeLeftoverScripts()
{
    auto self = shared_from_this();
    try {
        QStringList command{QStringLiteral("/system/script/print"), QStringLiteral("?name=") + scriptName,
                            _proplist({QStringLiteral(".id"), QStringLiteral("name")})};
        const Reply rows = co_await _talk(std::move(command), scriptLookupTimeout);
        for (const ReplyRow &row : rows) {
            const QString id = row.value(QStringLiteral(".id"));
            if (id.isEmpty()) {
                continue;
            }
            QStringList remove{QStringLiteral("/system/script/remove"), QStringLiteral("=.id=") + id};
            co_await _talk(std::move(remove), scriptLookupTimeout);
            logLine(logPrefix + QStringLiteral("Removed leftover script id=") + id);
        }
    } catch (...) {
        logLine(logPrefix + QStringLiteral("No leftover script to remove"));
    }
}

QCoro::Task<void> RouterWifiSettings::_uploadScript(QString source)
{
    auto self = shared_from_this();
    QStringList command{QStringLiteral("/system/script/add"), QStringLiteral("=name=") + scriptName,
                        QStringLiteral("=source=") + source, scriptPolicy};
    std::exception_ptr failure;
    try {
        co_await _talk(std::move(command), uploadTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isPermissionRefusal(failure)) {
            throw AppError(noPermission);
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<bool> RouterWifiSettings::_removeScriptLeftByRun(std::shared_ptr<RouterOSClientV2> channel)
{
    auto self = shared_from_this();
    QStringList ids;
    try {
        QStringList command{QStringLiteral("/system/script/print"), QStringLiteral("?name=") + scriptName,
                            _proplist({QStringLiteral(".id"), QStringLiteral("name")})};
        QCoro::Task<Reply> print = channel->talk(std::move(command), leftoverCheckTimeout);
        const Reply rows = co_await std::move(print);
        for (const ReplyRow &row : rows) {
            if (const QString id = row.value(QStringLiteral(".id")); !id.isEmpty()) {
                ids.append(id);
            }
        }
    } catch (...) {
        logLine(logPrefix + QStringLiteral("ℹ️ Could not check for a script left by the run: ") +
                errorText(std::current_exception()));
        co_return false;
    }
    for (const QString &id : std::as_const(ids)) {
        try {
            QStringList remove{QStringLiteral("/system/script/remove"), QStringLiteral("=.id=") + id};
            QCoro::Task<Reply> removing = channel->talk(std::move(remove), leftoverCheckTimeout);
            co_await std::move(removing);
            logLine(logPrefix + QStringLiteral("⚠️ Script stopped before its end; removed id=") + id);
        } catch (...) {
            logLine(logPrefix + QStringLiteral("⚠️ Script stopped before its end and could not be removed: id=") +
                    id + QStringLiteral(": ") + errorText(std::current_exception()));
        }
    }
    co_return !ids.isEmpty();
}

QCoro::Task<void> RouterWifiSettings::saveWifiSettingsAtomic(bool hidden, QString interfaceName,
                                                             std::optional<QString> newKey, QString profileName,
                                                             QString ssid)
{
    auto self = shared_from_this();
    if (const std::optional<QString> problem = wifi_credentials::networkNameProblem(ssid)) {
        throw AppError(*problem);
    }
    const std::optional<QString> key = newKey && !newKey->isEmpty() ? newKey : std::nullopt;
    if (key) {
        if (const std::optional<QString> problem = wifi_credentials::keyProblem(*key)) {
            throw AppError(*problem);
        }
    }
    co_await _session->ensureConnected();
    QString interfaceToSet = interfaceName.trimmed();
    if (interfaceToSet.isEmpty()) {
        interfaceToSet = defaultInterface;
    }
    QString profileToSet = profileName.trimmed();
    if (profileToSet.isEmpty()) {
        profileToSet = defaultProfile;
    }
    QString script;
    QString scriptForLog;
    const WirelessPackage package = co_await _routerInfo->_wirelessPackage();
    if (isWifiPackage(package)) {
        // Where each value lives is read again: the reading the screen shows may be old.
        const WifiPackageRows rows = co_await _readWifiPackageRows(package);
        const auto interface = std::find_if(rows.interfaces.cbegin(), rows.interfaces.cend(), [&](const ReplyRow &row) {
            return row.value(QStringLiteral("name")) == interfaceToSet;
        });
        if (interface == rows.interfaces.cend()) {
            throw AppError(noInterfaces);
        }
        const WifiPackageInterface place = _wifiPackageInterface(rows, *interface);
        if (_managerOf(place) == QLatin1String("capsman")) {
            throw AppError(managedByCapsman);
        }
        script = _wifiPackageScript(package, place, hidden, interfaceToSet, key, ssid, false);
        scriptForLog = _wifiPackageScript(package, place, hidden, interfaceToSet, key, ssid, true);
    } else {
        script = _buildScript(hidden, interfaceToSet, key, profileToSet, ssid, false);
        scriptForLog = _buildScript(hidden, interfaceToSet, key, profileToSet, ssid, true);
    }
    logLine(logPrefix + QStringLiteral("Script source:\n") + scriptForLog);

    co_await _removeLeftoverScripts();
    co_await _uploadScript(script);
    logLine(logPrefix + QStringLiteral("✅ Script uploaded as \"") + scriptName + QLatin1Char('"'));

    const QStringList ids = co_await _findScriptIds();
    const QStringList run{QStringLiteral("/system/script/run"),
                          ids.isEmpty() ? QStringLiteral("=number=0") : QStringLiteral("=.id=") + ids.first()};
    const std::shared_ptr<RouterOSClientV2> channel = _channel();
    Completion<bool> answered;
    runScript(channel, run, answered);

    // The pause lets the run reach the router. When the router answers within it and the connection survives,
    // the script must be gone: one still there stopped before its last line, and its source holds the key.
    Completion<> paused = _session->clock().sleep(dispatchPause);
    Completion<> wake;
    wakeWhenDone(answered, wake);
    wakeWhenDone(paused, wake);
    co_await wake;
    // Only a router that answered the run within the pause is asked; one that did not may have cut this PC
    // off, and the save ends as dispatched.
    bool stoppedEarly = false;
    if (answered.isDone() && answered.result() && channel && channel->isUsable()) {
        stoppedEarly = co_await _removeScriptLeftByRun(channel);
    }
    co_await paused;
    if (stoppedEarly) {
        throw AppError(scriptStoppedEarly);
    }
    logLine(logPrefix + QStringLiteral("✅ All changes dispatched. Wireless will restart."));
}

#include "utils/webview_environment.h"

#include "core/log.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QStandardPaths>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace {
QPointer<WebViewEnvironment> environmentInstance;
} // namespace

WebViewEnvironment::WebViewEnvironment(QObject *parent)
    : QObject(parent)
{
}

WebViewEnvironment::~WebViewEnvironment() = default;

QString WebViewEnvironment::localAppDataFolder()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("LOCALAPPDATA");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

QString WebViewEnvironment::userDataFolderUnder(const QString &base)
{
    return QDir::toNativeSeparators(base + QStringLiteral("/Tornvale/WebView2"));
}

void WebViewEnvironment::ensure()
{
    if (isReady()) {
        return;
    }
    const QString runtimeVersion = QString::fromLatin1(qWebEngineChromiumVersion());
    if (runtimeVersion.isEmpty()) {
        logLine(QStringLiteral("[WEBVIEW2] runtime not found"));
        return;
    }
    const QString base = localAppDataFolder();
    if (base.isEmpty()) {
        logLine(QStringLiteral("[WEBVIEW2] LOCALAPPDATA missing"));
        return;
    }
    const QString folder = userDataFolderUnder(base);
    if (!QDir().mkpath(folder)) {
        logLine(QStringLiteral("[WEBVIEW2] environment init failed: cannot create ") + folder);
        return;
    }
    _userDataFolder = folder;
    logLine(QStringLiteral("[WEBVIEW2] userDataFolder=") + folder);
}

QQuickWebEngineProfile *WebViewEnvironment::profile()
{
    if (!_profile) {
        if (isReady()) {
            _profile = new QQuickWebEngineProfile(this);
            _profile->setStorageName(QStringLiteral("Tornvale"));
            _profile->setPersistentStoragePath(_userDataFolder);
            _profile->setCachePath(QDir(_userDataFolder).filePath(QStringLiteral("Cache")));
        } else {
            _profile = QQuickWebEngineProfile::defaultProfile();
        }
        QQmlEngine::setObjectOwnership(_profile.data(), QQmlEngine::CppOwnership);
    }
    return _profile.data();
}

void WebViewEnvironment::setInstance(WebViewEnvironment *environment)
{
    environmentInstance = environment;
}

WebViewEnvironment *WebViewEnvironment::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(environmentInstance, "WebViewEnvironment::create", "set the environment before loading QML");
    QQmlEngine::setObjectOwnership(environmentInstance.data(), QQmlEngine::CppOwnership);
    return environmentInstance.data();
}

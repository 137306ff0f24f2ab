#include "utils/webview_environment.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QStandardPaths>

namespace {
QPointer<WebViewEnvironment> environmentInstance;
} // namespace

WebViewEnvironment::WebViewEnvironment(QObject *parent)
    : QObject(parent)
{
}

WebViewEnvironment::~WebViewEnvironment() = default;

void WebViewEnvironment::prepareProcess()
{
    // The web engine draws through a graphics context shared with the window's; both must be settled before
    // the application object is made. This is what the engine's own initialisation does, which would load
    // the whole engine at start-up.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan
        && api != QSGRendererInterface::Metal && api != QSGRendererInterface::Direct3D11) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
}

bool WebViewEnvironment::engineFoundIn(const QStringList &qmlImportPaths)
{
    for (const QString &folder : qmlImportPaths) {
        if (!folder.startsWith(QLatin1String("qrc:")) && !folder.startsWith(QLatin1Char(':'))
            && QFileInfo::exists(QDir(folder).filePath(QStringLiteral("QtWebEngine/qmldir")))) {
            return true;
        }
    }
    return false;
}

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

void WebViewEnvironment::ensure(const QStringList &qmlImportPaths)
{
    if (isReady()) {
        return;
    }
    if (!engineFoundIn(qmlImportPaths)) {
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

QObject *WebViewEnvironment::profile()
{
    if (_profile || !_engine) {
        return _profile.data();
    }
    // Made through the engine's QML module, so that its libraries are loaded here and not at start-up.
    QQmlComponent component(_engine.data());
    if (isReady()) {
        component.setData(QByteArrayLiteral("import QtWebEngine\nWebEngineProfile {}\n"), QUrl());
        const QString folder = QDir::fromNativeSeparators(_userDataFolder);
        _profile = component.createWithInitialProperties({
            {QStringLiteral("storageName"), QStringLiteral("Tornvale")},
            {QStringLiteral("persistentStoragePath"), folder},
            {QStringLiteral("cachePath"), QDir(folder).filePath(QStringLiteral("Cache"))},
        });
        if (_profile) {
            _profile->setParent(this);
        }
    } else {
        component.setData(QByteArrayLiteral("import QtWebEngine\nQtObject { readonly property QtObject profile: "
                                            "WebEngine.defaultProfile }\n"),
                          QUrl());
        const std::unique_ptr<QObject> holder(component.create());
        if (holder) {
            _profile = holder->property("profile").value<QObject *>();
        }
    }
    if (!_profile) {
        logLine(QStringLiteral("[WEBVIEW2] environment init failed: ") + component.errorString().trimmed());
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(_profile.data(), QQmlEngine::CppOwnership);
    return _profile.data();
}

void WebViewEnvironment::setInstance(WebViewEnvironment *environment)
{
    environmentInstance = environment;
}

WebViewEnvironment *WebViewEnvironment::create(QQmlEngine *engine, QJSEngine *)
{
    Q_ASSERT_X(environmentInstance, "WebViewEnvironment::create", "set the environment before loading QML");
    QQmlEngine::setObjectOwnership(environmentInstance.data(), QQmlEngine::CppOwnership);
    environmentInstance->_engine = engine;
    return environmentInstance.data();
}

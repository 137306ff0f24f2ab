#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The process-wide environment of the embedded web pages: one web engine profile whose persistent data lives
// in the application's own folder. The folder is settled at start-up; the engine itself is loaded only when
// the first page asks for the profile (through its QML module, which this program does not link), so
// start-up and memory do not pay for it before.
class WebViewEnvironment : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WebViewEnvironment)
    QML_SINGLETON
    Q_PROPERTY(QString userDataFolder READ userDataFolder CONSTANT)

public:
    explicit WebViewEnvironment(QObject *parent);
    ~WebViewEnvironment() override;

    // What the web engine needs before the application object exists (shared graphics contexts); the
    // engine's own initialisation, done without loading it.
    static void prepareProcess();

    // `ensureWindowsWebViewEnvironment`: finds the engine among the QML import folders, makes the user-data
    // folder and keeps it, logging each outcome. It never fails; without a folder the pages use the engine's
    // default profile.
    void ensure(const QStringList &qmlImportPaths);
    bool isReady() const { return !_userDataFolder.isEmpty(); }
    QString userDataFolder() const { return _userDataFolder; }

    // Whether the web engine's QML module lies in one of `qmlImportPaths`.
    static bool engineFoundIn(const QStringList &qmlImportPaths);
    // The folder under which the user-data folder is made: LOCALAPPDATA on Windows, the platform's
    // application-data folder elsewhere; empty when there is none.
    static QString localAppDataFolder();
    // The user-data folder under `base`.
    static QString userDataFolderUnder(const QString &base);

    // The profile every page uses (a WebEngineProfile), made on first use; null when the engine cannot be
    // loaded, which the page logs.
    Q_INVOKABLE QObject *profile();

    static void setInstance(WebViewEnvironment *environment);
    static WebViewEnvironment *create(QQmlEngine *engine, QJSEngine *);

private:
    QString _userDataFolder;
    QPointer<QQmlEngine> _engine;
    QPointer<QObject> _profile;
};

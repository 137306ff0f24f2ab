#pragma once

#include <QObject>
#include <QQuickWebEngineProfile>
#include <QPointer>
#include <QString>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The process-wide environment of the embedded web pages: one web engine profile whose persistent data lives
// in the application's own folder. The folder is settled at start-up; the engine itself starts only when the
// first page asks for the profile, so start-up and memory do not pay for it before.
class WebViewEnvironment : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WebViewEnvironment)
    QML_SINGLETON
    Q_PROPERTY(QString userDataFolder READ userDataFolder CONSTANT)

public:
    explicit WebViewEnvironment(QObject *parent);
    ~WebViewEnvironment() override;

    // `ensureWindowsWebViewEnvironment`: finds the engine, makes the user-data folder and keeps it, logging
    // each outcome. It never fails; without a folder the pages use the engine's default profile.
    void ensure();
    bool isReady() const { return !_userDataFolder.isEmpty(); }
    QString userDataFolder() const { return _userDataFolder; }

    // The folder under which the user-data folder is made: LOCALAPPDATA on Windows, the platform's
    // application-data folder elsewhere; empty when there is none.
    static QString localAppDataFolder();
    // The user-data folder under `base`.
    static QString userDataFolderUnder(const QString &base);

    // The profile every page uses, made on first use.
    Q_INVOKABLE QQuickWebEngineProfile *profile();

    static void setInstance(WebViewEnvironment *environment);
    static WebViewEnvironment *create(QQmlEngine *, QJSEngine *);

private:
    QString _userDataFolder;
    QPointer<QQuickWebEngineProfile> _profile;
};

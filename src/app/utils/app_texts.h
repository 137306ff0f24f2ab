#pragma once

#include "utils/app_localizations.h"

#include <QLocale>
#include <QQmlPropertyMap>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// Every text of the screens, by key, in the current language: what QML reads as `Texts.login`. A change of
// language replaces every value at once, so every binding follows.
class AppTexts : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)

public:
    explicit AppTexts(QObject *parent);

    void setLocale(const QLocale &locale);
    const AppLocalizations &localizations() const { return _localizations; }
    // "fa" or "en". (Not "language": that is a key of the table.)
    QString languageCode() const;
    bool rightToLeft() const { return languageCode() != QLatin1String("en"); }

    static void setInstance(AppTexts *texts);
    static AppTexts *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    void languageChanged();

private:
    AppLocalizations _localizations;
};

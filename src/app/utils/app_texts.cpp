#include "utils/app_texts.h"

#include <QPointer>
#include <QQmlEngine>

namespace {
QPointer<AppTexts> textsInstance;
} // namespace

AppTexts::AppTexts(QObject *parent)
    : QQmlPropertyMap(this, parent)
    , _localizations(QLocale(QLocale::Persian, QLocale::Iran))
{
    setLocale(_localizations.locale());
}

void AppTexts::setLocale(const QLocale &locale)
{
    const QString before = languageCode();
    _localizations = AppLocalizations(locale);
    for (const QString &key : AppLocalizations::keys()) {
        insert(key, _localizations.text(key));
    }
    if (languageCode() != before) {
        Q_EMIT languageChanged();
    }
}

QString AppTexts::languageCode() const
{
    return _localizations.isEnglish() ? QStringLiteral("en") : QStringLiteral("fa");
}

void AppTexts::setInstance(AppTexts *texts)
{
    textsInstance = texts;
}

AppTexts *AppTexts::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(textsInstance, "AppTexts::create", "set the texts before loading QML");
    QQmlEngine::setObjectOwnership(textsInstance.data(), QQmlEngine::CppOwnership);
    return textsInstance.data();
}

#include "utils/app_theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QQmlEngine>
#include <QSettings>

#include <algorithm>

namespace {
QPointer<AppTheme> themeInstance;
} // namespace

AppTheme::AppTheme(QObject *parent)
    : QObject(parent)
    , _textScale(clampTextScale(systemTextScale()))
{
}

AppThemeColors AppTheme::buildTheme(bool dark)
{
    if (dark) {
        return AppThemeColors{
            .primary = QColor(0xFF3C766F),
            // The brand colour is too dark to read on the dark page; icons take a lighter tint of it.
            .iconTint = QColor(0xFF8CCFC5),
            .pageBackground = QColor(0xFF0E1715),
            .onPrimary = QColor(Qt::white),
            .barForeground = QColor(0xFFE3EAE8),
            .skeleton = QColor(0xFF616161),
            .surface = QColor(0xFF17221F),
            .text = QColor(0xFFE3EAE8),
            .secondaryText = QColor(0xFFA9B7B3),
            .divider = QColor(0xFF2A3835),
            .error = QColor(0xFFFFB4AB),
            .errorContainer = QColor(0xFF5C1A16),
        };
    }
    return AppThemeColors{
        .primary = QColor(0xFF2D615A),
        .iconTint = QColor(0xFF2D615A),
        .pageBackground = QColor(0xFFF4F8F7),
        .onPrimary = QColor(Qt::white),
        .barForeground = QColor(Qt::white),
        .skeleton = QColor(0xFFE0E0E0),
        .surface = QColor(Qt::white),
        .text = QColor(0xFF1A2422),
        .secondaryText = QColor(0xFF56625F),
        .divider = QColor(0xFFDCE4E2),
        .error = QColor(0xFFC62828),
        .errorContainer = QColor(0xFFFDECEA),
    };
}

qreal AppTheme::clampTextScale(qreal systemScale)
{
    return std::clamp(systemScale, minTextScale, maxTextScale);
}

bool AppTheme::resolveDark(ThemeMode mode, bool systemPrefersDark)
{
    switch (mode) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::System:
        return systemPrefersDark;
    case ThemeMode::Light:
        break;
    }
    return false;
}

bool AppTheme::systemPrefersDark()
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (light.isValid()) {
        return light.toInt() == 0;
    }
    return false;
#else
    // Desktops without a separate choice say it through the palette: a dark window means a dark desktop.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return false;
    }
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
#endif
}

qreal AppTheme::systemTextScale()
{
#ifdef Q_OS_WIN
    // Settings > Accessibility > Text size, from 100 to 225 per cent.
    const QSettings accessibility(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Accessibility"),
                                  QSettings::NativeFormat);
    bool ok = false;
    const int percent = accessibility.value(QStringLiteral("TextScaleFactor")).toInt(&ok);
    return ok && percent > 0 ? percent / 100.0 : 1.0;
#else
    return 1.0;
#endif
}

void AppTheme::apply(ThemeMode mode, const QString &languageCode)
{
    _mode = mode;
    _languageCode = languageCode;
    const bool dark = resolveDark(mode, mode == ThemeMode::System && systemPrefersDark());
    const QString family = languageCode == QLatin1String("fa") ? persianFontFamily : QString();
    if (dark == _dark && family == _fontFamily) {
        return;
    }
    _dark = dark;
    _colors = buildTheme(dark);
    _fontFamily = family;
    Q_EMIT changed();
}

void AppTheme::refreshSystemChoice()
{
    if (_mode == ThemeMode::System) {
        apply(_mode, _languageCode);
    }
}

void AppTheme::setInstance(AppTheme *theme)
{
    themeInstance = theme;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(themeInstance, "AppTheme::create", "set the theme before loading QML");
    QQmlEngine::setObjectOwnership(themeInstance.data(), QQmlEngine::CppOwnership);
    return themeInstance.data();
}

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

AppTheme::AppTheme(QObject *parent, Clock &clock)
    : QObject(parent)
    , _clock(clock)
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
            // Darker, never lighter: a light veil would read as the theme turning light.
            .scrim = QColor::fromRgba(0x99000000),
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
        .scrim = QColor::fromRgba(0x99303030),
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

void AppTheme::apply(ThemeMode mode, const QString &languageCode, bool animated)
{
    _mode = mode;
    _languageCode = languageCode;
    const bool dark = resolveDark(mode, mode == ThemeMode::System && systemPrefersDark());
    const QString family = languageCode == QLatin1String("fa") ? persianFontFamily : QString();
    if (dark == _dark && family == _fontFamily) {
        return;
    }
    const bool brightnessChanged = dark != _dark;
    _dark = dark;
    _fontFamily = family;
    if (brightnessChanged && animated) {
        // From wherever the colours are now (a change may come in the middle of another).
        _fromColors = _colors;
        _toColors = buildTheme(dark);
        _fromDarkness = _darkness;
        _transitionStartMs = _clock.monotonicMs();
        _transitionTimer = _clock.periodic(transitionStep, [this] { _stepTransition(); });
    } else if (brightnessChanged || !_transitionTimer) {
        _transitionTimer.reset();
        _colors = buildTheme(dark);
        _darkness = dark ? 1 : 0;
    }
    Q_EMIT changed();
}

void AppTheme::_stepTransition()
{
    const qreal progress =
        std::min<qreal>(1.0, qreal(_clock.monotonicMs() - _transitionStartMs) / qreal(transition.count()));
    _colors = blend(_fromColors, _toColors, progress);
    const qreal target = _dark ? 1 : 0;
    _darkness = _fromDarkness + (target - _fromDarkness) * progress;
    if (progress >= 1.0) {
        _colors = _toColors;
        _darkness = target;
        _transitionTimer.reset();
    }
    Q_EMIT changed();
}

QColor AppTheme::shade(const QColor &light, const QColor &dark, qreal darkness)
{
    const auto channel = [darkness](float x, float y) { return x + (y - x) * float(std::clamp<qreal>(darkness, 0, 1)); };
    return QColor::fromRgbF(channel(light.redF(), dark.redF()), channel(light.greenF(), dark.greenF()),
                            channel(light.blueF(), dark.blueF()), channel(light.alphaF(), dark.alphaF()));
}

AppThemeColors AppTheme::blend(const AppThemeColors &from, const AppThemeColors &to, qreal progress)
{
    const auto mix = [progress](const QColor &a, const QColor &b) { return shade(a, b, progress); };
    return {mix(from.primary, to.primary),
            mix(from.iconTint, to.iconTint),
            mix(from.pageBackground, to.pageBackground),
            mix(from.onPrimary, to.onPrimary),
            mix(from.barForeground, to.barForeground),
            mix(from.skeleton, to.skeleton),
            mix(from.surface, to.surface),
            mix(from.text, to.text),
            mix(from.secondaryText, to.secondaryText),
            mix(from.divider, to.divider),
            mix(from.error, to.error),
            mix(from.errorContainer, to.errorContainer),
            mix(from.scrim, to.scrim)};
}

void AppTheme::refreshSystemChoice()
{
    if (_mode == ThemeMode::System) {
        apply(_mode, _languageCode, true);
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

#pragma once

#include "core/clock.h"
#include "settings/settings_service.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The colours of one brightness.
struct AppThemeColors {
    QColor primary;        // also the seed of the colour scheme
    QColor iconTint;       // icons and marks drawn on the page and on cards
    QColor pageBackground;
    QColor onPrimary;      // text and icons on the primary colour
    QColor barForeground;  // the page bar's title
    QColor skeleton;       // placeholder boxes while data loads
    QColor surface;        // cards and sheets
    QColor text;
    QColor secondaryText;
    QColor divider;
    QColor error;
    QColor errorContainer;
    QColor scrim;          // dims the page under a modal dialog or sheet
};

// The application's look: light and dark colours from the brand seed, the font of the language, and the
// system's text scale kept within bounds. QML reads it as the singleton `Theme`.
class AppTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    // 0 in the light theme, 1 in the dark one, in between while the change animates.
    Q_PROPERTY(qreal darkness READ darkness NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor iconTint READ iconTint NOTIFY changed)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor barForeground READ barForeground NOTIFY changed)
    Q_PROPERTY(QColor skeleton READ skeleton NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(qreal textScale READ textScale NOTIFY changed)

public:
    static inline const QString persianFontFamily = QStringLiteral("Vazir");
    static constexpr qreal minTextScale = 0.9;
    static constexpr qreal maxTextScale = 1.2;

    // How long a change between light and dark takes: every colour moves from the old to the new one.
    static constexpr Milliseconds transition{200};
    static constexpr Milliseconds transitionStep{16};

    // `clock` times the change between light and dark.
    explicit AppTheme(QObject *parent, Clock &clock = Clock::system());

    static AppThemeColors buildTheme(bool dark);
    // The system's text scale within the bounds the layouts are made for.
    static qreal clampTextScale(qreal systemScale);
    // Dark for the dark mode, light for the light mode, the operating system's choice for the system mode.
    static bool resolveDark(ThemeMode mode, bool systemPrefersDark);
    // The operating system's light or dark choice for applications, as it is now.
    static bool systemPrefersDark();
    // The operating system's text scale for applications (1 where it has none).
    static qreal systemTextScale();

    // Applies a theme mode and a language; emits `changed` when anything moved. Animated, a change between
    // light and dark moves every colour over `transition` (`dark` tells the new brightness at once).
    void apply(ThemeMode mode, const QString &languageCode, bool animated = false);
    // The colours between two themes, `progress` of the way from `from` to `to`.
    static AppThemeColors blend(const AppThemeColors &from, const AppThemeColors &to, qreal progress);
    // Looks at the operating system's choice again (for the system mode).
    void refreshSystemChoice();

    bool isDark() const { return _dark; }
    qreal darkness() const { return _darkness; }
    // A page's own colour of both brightnesses, `darkness` of the way from `light` to `dark`. QML passes
    // `Theme.darkness` so that the binding follows the change: Theme.shade("#DDE5E2", "#242F2C", Theme.darkness).
    Q_INVOKABLE static QColor shade(const QColor &light, const QColor &dark, qreal darkness);
    QColor primary() const { return _colors.primary; }
    QColor iconTint() const { return _colors.iconTint; }
    QColor pageBackground() const { return _colors.pageBackground; }
    QColor onPrimary() const { return _colors.onPrimary; }
    QColor barForeground() const { return _colors.barForeground; }
    QColor skeleton() const { return _colors.skeleton; }
    QColor surface() const { return _colors.surface; }
    QColor text() const { return _colors.text; }
    QColor secondaryText() const { return _colors.secondaryText; }
    QColor divider() const { return _colors.divider; }
    QColor error() const { return _colors.error; }
    QColor errorContainer() const { return _colors.errorContainer; }
    QColor scrim() const { return _colors.scrim; }
    QString fontFamily() const { return _fontFamily; }
    qreal textScale() const { return _textScale; }

    // The instance QML's `Theme` gives; set by the application root or a test before QML is loaded.
    static void setInstance(AppTheme *theme);
    static AppTheme *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    void changed();

private:
    void _stepTransition();

    Clock &_clock;
    Timer _transitionTimer;
    qint64 _transitionStartMs = 0;
    AppThemeColors _fromColors;
    AppThemeColors _toColors;
    qreal _fromDarkness = 0;
    qreal _darkness = 0;
    ThemeMode _mode = ThemeMode::Light;
    QString _languageCode;
    bool _dark = false;
    AppThemeColors _colors = buildTheme(false);
    QString _fontFamily;
    qreal _textScale = 1.0;
};

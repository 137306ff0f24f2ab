// The look's rules: the brand colours of both brightnesses, the theme mode, and the bounds of the text scale.
#include "manual_clock.h"
#include "utils/app_theme.h"

#include <gtest/gtest.h>

TEST(AppTheme, BrandColoursOfBothBrightnesses)
{
    const AppThemeColors light = AppTheme::buildTheme(false);
    const AppThemeColors dark = AppTheme::buildTheme(true);
    EXPECT_EQ(light.primary.rgba(), 0xFF2D615Au);
    EXPECT_EQ(light.pageBackground.rgba(), 0xFFF4F8F7u);
    EXPECT_EQ(light.barForeground.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.skeleton.rgba(), 0xFFE0E0E0u);
    EXPECT_EQ(dark.primary.rgba(), 0xFF3C766Fu);
    EXPECT_EQ(dark.pageBackground.rgba(), 0xFF0E1715u);
    EXPECT_EQ(dark.skeleton.rgba(), 0xFF616161u);
    // Text on the page must stand out from it in both.
    EXPECT_GT(qAbs(light.text.lightness() - light.pageBackground.lightness()), 150);
    EXPECT_GT(qAbs(dark.text.lightness() - dark.pageBackground.lightness()), 150);
}

TEST(AppTheme, ModeFollowsTheSystemOnlyInSystemMode)
{
    struct Case {
        ThemeMode mode;
        bool systemDark;
        bool dark;
    };
    for (const Case &c : {Case{ThemeMode::Light, true, false}, Case{ThemeMode::Dark, false, true},
                          Case{ThemeMode::System, true, true}, Case{ThemeMode::System, false, false}}) {
        EXPECT_EQ(AppTheme::resolveDark(c.mode, c.systemDark), c.dark)
            << themeModeName(c.mode).toStdString() << " with a dark system: " << c.systemDark;
    }
}

TEST(AppTheme, TextScaleIsKeptWithinBounds)
{
    struct Case {
        qreal system;
        qreal applied;
    };
    for (const Case &c : {Case{1.5, 1.2}, Case{0.8, 0.9}, Case{1.0, 1.0}, Case{1.2, 1.2}, Case{0.9, 0.9}}) {
        EXPECT_DOUBLE_EQ(AppTheme::clampTextScale(c.system), c.applied) << c.system;
    }
}

TEST(AppTheme, PersianUsesVazirAndEnglishTheDefaultFont)
{
    AppTheme theme(nullptr);
    theme.apply(ThemeMode::Dark, QStringLiteral("fa"));
    EXPECT_EQ(theme.fontFamily(), QStringLiteral("Vazir"));
    EXPECT_TRUE(theme.isDark());
    theme.apply(ThemeMode::Light, QStringLiteral("en"));
    EXPECT_EQ(theme.fontFamily(), QString());
    EXPECT_FALSE(theme.isDark());
    EXPECT_EQ(theme.primary().rgba(), 0xFF2D615Au);
}

// The user's change between light and dark moves every colour over 200 ms; the first look, and a change that is
// not animated, come at once.
TEST(AppTheme, AChangeOfBrightnessMovesTheColoursOverTheTransition)
{
    ManualClock clock;
    AppTheme theme(nullptr, clock);
    const AppThemeColors light = AppTheme::buildTheme(false);
    const AppThemeColors dark = AppTheme::buildTheme(true);
    theme.apply(ThemeMode::Light, QStringLiteral("fa"));
    EXPECT_EQ(theme.pageBackground(), light.pageBackground);

    theme.apply(ThemeMode::Dark, QStringLiteral("fa"), true);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.pageBackground(), light.pageBackground);
    clock.advance(AppTheme::transition / 2);
    const QColor halfway = theme.pageBackground();
    EXPECT_NE(halfway, light.pageBackground);
    EXPECT_NE(halfway, dark.pageBackground);
    EXPECT_NEAR(halfway.lightnessF(), (light.pageBackground.lightnessF() + dark.pageBackground.lightnessF()) / 2, 0.1);
    // A page's own colours follow the same way.
    EXPECT_NEAR(theme.darkness(), 0.5, 0.1);
    EXPECT_NEAR(AppTheme::shade(QColor(Qt::white), QColor(Qt::black), 0.5).lightness(), 128, 1);
    // (Its last step comes on the first tick at or past the end.)
    clock.advance(AppTheme::transition / 2 + AppTheme::transitionStep);
    EXPECT_EQ(theme.pageBackground().rgba(), dark.pageBackground.rgba());
    EXPECT_EQ(theme.text().rgba(), dark.text.rgba());
    EXPECT_EQ(theme.darkness(), 1.0);

    // Without the animation: at once.
    theme.apply(ThemeMode::Light, QStringLiteral("fa"));
    EXPECT_EQ(theme.pageBackground().rgba(), light.pageBackground.rgba());
    EXPECT_EQ(theme.darkness(), 0.0);
}

#pragma once

#include "services/settings_service.h"

#include <QLocale>

#include <functional>

// The application-wide switches of theme and language. The application root installs them while it lives;
// the settings screen calls them after storing a change, so the whole application switches at once. Either
// may be empty (before the root has installed it or after the root has gone).
inline std::function<void(ThemeMode)> themeChangeCallback;
inline std::function<void(QLocale)> languageChangeCallback;

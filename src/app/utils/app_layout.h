#pragma once

#include <QtGlobal>

// The one width rule the screens share: at least this wide, a screen uses the framed desktop layout with
// dialogs; narrower, the full-width layout with bottom sheets.
class AppLayout {
public:
    // In logical pixels.
    static constexpr qreal desktopBreakpoint = 900;

    static bool isDesktop(qreal windowWidth);
};

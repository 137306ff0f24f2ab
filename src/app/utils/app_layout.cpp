#include "utils/app_layout.h"

bool AppLayout::isDesktop(qreal windowWidth)
{
    return windowWidth >= desktopBreakpoint;
}

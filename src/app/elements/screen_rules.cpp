#include "elements/screen_rules.h"

#include "utils/app_layout.h"
#include "utils/smart_text_direction.h"

bool ScreenRules::isDesktop(qreal windowWidth) const
{
    return AppLayout::isDesktop(windowWidth);
}

bool ScreenRules::isRightToLeft(const QString &text) const
{
    return detectInputTextDirection(text) == Qt::RightToLeft;
}

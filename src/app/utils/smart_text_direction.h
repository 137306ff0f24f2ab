#pragma once

#include <QStringView>
#include <Qt>

// The writing direction of a text field, taken anew from its whole text on every change: right to left as soon
// as the text holds one Hebrew or Arabic-script character (Persian included), left to right otherwise, and for
// empty or blank text.
Qt::LayoutDirection detectInputTextDirection(QStringView text);

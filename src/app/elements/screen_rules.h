#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The small layout rules the QML views share, as QML's `ScreenRules`: the desktop width and the writing
// direction of typed text.
class ScreenRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE bool isDesktop(qreal windowWidth) const;
    Q_INVOKABLE bool isRightToLeft(const QString &text) const;
};

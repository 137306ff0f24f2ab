#pragma once

#include <QQuickImageProvider>

// The application's icons, drawn from its own vector files in any colour: "image://icons/<name>/<rrggbb>"
// (or "<aarrggbb>"), at the size the image asks for.
class IconProvider : public QQuickImageProvider {
public:
    IconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

#pragma once

#include "core/clock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The window's short messages, one at a time, each for its own time: a message asked for while another shows
// waits for it (and for the fade between them), so none is overwritten before it can be read — a time-out's
// notice and a failure right after it are both seen, in order.
class TransientMessages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("kept by the navigator")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(int tone READ tone NOTIFY changed)
    Q_PROPERTY(bool showing READ isShowing NOTIFY changed)

public:
    // The fade out of one message before the next comes in.
    static constexpr Milliseconds gap{250};
    // Messages that wait at most; past it, the oldest waiting one goes (it is stale by then).
    static constexpr int maxWaiting = 4;

    explicit TransientMessages(Clock &clock, QObject *parent = nullptr);

    void show(const QString &text, int tone, int durationMs);

    // The message on screen (also while it fades out), its tone, and whether it shows.
    QString text() const { return _current.text; }
    int tone() const { return _current.tone; }
    bool isShowing() const { return _showing; }
    int waiting() const { return static_cast<int>(_waiting.size()); }

Q_SIGNALS:
    void changed();

private:
    struct Message {
        QString text;
        int tone = 0;
        int durationMs = 0;
    };

    void _present(const Message &message);
    void _hide();

    Clock &_clock;
    Timer _timer;
    QList<Message> _waiting;
    Message _current;
    bool _showing = false;
    bool _fading = false;
};

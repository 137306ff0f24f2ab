#include "manual_clock.h"

#include <QCoreApplication>

struct ManualClock::Entry {
    quint64 id;
    qint64 dueMs;
    qint64 intervalMs; // 0 for a one-shot timer
    std::function<void()> callback;
};

namespace {
class ManualTimerHandle : public TimerHandle {
public:
    ManualTimerHandle(std::weak_ptr<ManualClock::Entries> entries, quint64 id)
        : _entries(std::move(entries))
        , _id(id)
    {
    }
    ~ManualTimerHandle() override
    {
        if (auto entries = _entries.lock()) {
            entries->removeIf([this](const auto &entry) { return entry->id == _id; });
        }
    }

private:
    std::weak_ptr<ManualClock::Entries> _entries;
    quint64 _id;
};
} // namespace

ManualClock::ManualClock(QDateTime start)
    : _wallStart(std::move(start))
{
}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const
{
    return _wallStart.addMSecs(_elapsedMs + _wallOffsetMs);
}

Timer ManualClock::singleShot(Milliseconds delay, std::function<void()> callback)
{
    const quint64 id = _nextId++;
    _requested.append(delay.count());
    _entries->append(std::make_shared<Entry>(Entry{id, _elapsedMs + delay.count(), 0, std::move(callback)}));
    return std::make_unique<ManualTimerHandle>(_entries, id);
}

Timer ManualClock::periodic(Milliseconds interval, std::function<void()> callback)
{
    const quint64 id = _nextId++;
    const qint64 step = std::max<qint64>(1, interval.count());
    _requested.append(interval.count());
    _entries->append(std::make_shared<Entry>(Entry{id, _elapsedMs + step, step, std::move(callback)}));
    return std::make_unique<ManualTimerHandle>(_entries, id);
}

void ManualClock::after(Milliseconds delay, std::function<void()> callback)
{
    const quint64 id = _nextId++;
    _requested.append(delay.count());
    _entries->append(std::make_shared<Entry>(Entry{id, _elapsedMs + delay.count(), 0, std::move(callback)}));
}

void ManualClock::cancel(quint64 id)
{
    _entries->removeIf([id](const auto &entry) { return entry->id == id; });
}

void ManualClock::drain()
{
    for (int round = 0; round < 10000 && completion_detail::pendingResumptions() > 0; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    QCoreApplication::processEvents();
}

void ManualClock::advance(Milliseconds step)
{
    const qint64 target = _elapsedMs + step.count();
    drain();
    while (true) {
        std::shared_ptr<Entry> next;
        for (const auto &entry : *_entries) {
            if (entry->dueMs <= target && (!next || entry->dueMs < next->dueMs)) {
                next = entry;
            }
        }
        if (!next) {
            break;
        }
        _elapsedMs = next->dueMs;
        if (next->intervalMs > 0) {
            next->dueMs += next->intervalMs;
        } else {
            cancel(next->id);
        }
        auto callback = next->callback; // the callback may cancel its own timer
        callback();
        drain();
    }
    _elapsedMs = target;
}

void ManualClock::setWallTime(QDateTime time)
{
    _wallOffsetMs = _wallStart.msecsTo(time) - _elapsedMs;
}

int ManualClock::pendingTimers() const
{
    return static_cast<int>(_entries->size());
}

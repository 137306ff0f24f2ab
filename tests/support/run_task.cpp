#include "run_task.h"

#include <QCoreApplication>

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds watchdog)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > watchdog.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

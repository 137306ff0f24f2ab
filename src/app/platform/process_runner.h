#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Runs an external program non-interactively and hands back its standard output as text.
class ProcessRunner {
public:
    explicit ProcessRunner(Clock &clock)
        : _clock(clock)
    {
    }
    virtual ~ProcessRunner() = default;

    // The standard output of `program` run with `arguments`. Fails with an AppError when the program cannot
    // start, crashes or exits with a non-zero code, and with a TimeoutError when it outlasts `wait`. A
    // program that outlasts its wait is left running: only the caller stops waiting.
    [[nodiscard]] QCoro::Task<QString> run(QString program, QStringList arguments, Milliseconds wait);

protected:
    // Runs the program to its end, however long that takes.
    [[nodiscard]] virtual QCoro::Task<QString> execute(QString program, QStringList arguments) = 0;

    static QString describe(const QString &program, const QStringList &arguments);

private:
    Clock &_clock;
};

// The real runner on QProcess: no standard input, standard error discarded, no console window on Windows.
class QProcessRunner : public ProcessRunner {
public:
    using ProcessRunner::ProcessRunner;

protected:
    QCoro::Task<QString> execute(QString program, QStringList arguments) override;
};

#include "process_preparation.h"

// Outside Windows the process and the window need nothing beyond what Qt does.
struct PreparedProcess::Platform {
};

PreparedProcess::PreparedProcess()
    : _platform(std::make_unique<Platform>())
{
}

PreparedProcess::~PreparedProcess() = default;

QStringList PreparedProcess::arguments(int argc, char **argv) const
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    return arguments;
}

CodePageDecoder PreparedProcess::codePageDecoder() const
{
    return {};
}

void PreparedProcess::prepareMainWindow(QWindow &)
{
}

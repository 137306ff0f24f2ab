#include "log_capture.h"

#include <cstdio>

LogCapture::LogCapture()
{
    _previous = setLogSink([this](const QString &line) {
        _lines.append(line);
        if (_observer) {
            _observer(line);
        }
        if (qEnvironmentVariableIsSet("TORNVALE_TEST_ECHO_LOG")) {
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        }
    });
}

LogCapture::~LogCapture()
{
    setLogSink(std::move(_previous));
}

QStringList LogCapture::linesStartingWith(const QString &prefix) const
{
    QStringList result;
    for (const auto &line : _lines) {
        if (line.startsWith(prefix)) {
            result.append(line);
        }
    }
    return result;
}

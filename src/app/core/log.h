#pragma once

#include <QString>

#include <functional>

// Diagnostic lines go to standard output, one line per event, beginning with a bracketed tag such as
// "[SERVICE]". There are no levels and no log file. Never pass a password, Wi-Fi key, comment or script.
void logLine(const QString &line);

// Where log lines go. The default writes to standard output; tests install a capturing sink.
using LogSink = std::function<void(const QString &line)>;
// Installs a sink and returns the previous one (an empty sink restores standard output).
LogSink setLogSink(LogSink sink);

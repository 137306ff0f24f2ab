// Any name and key, escaped as the Wi-Fi script writes them, then read back by the simulator's reading of
// RouterOS console syntax: the line is one statement, without a syntax error, whose find name and value are the
// texts given, byte for byte. Nothing typed can end a string early or start a second statement.
#include "routeros/routeros_script_text.h"
#include "sim_script_source.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The name, a zero byte, the key.
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString name = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString key = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

    const QString line = QStringLiteral("/interface wireless security-profiles set [find name=") +
                         routeros::quotedScriptString(name) + QStringLiteral("] wpa2-pre-shared-key=") +
                         routeros::quotedScriptString(key) + QLatin1Char('\n');
    const SimScriptSource script = readSimScript(line.toUtf8());
    const bool same = !script.error && script.statements.size() == 1 &&
                      script.statements.first().findName == name.toUtf8() &&
                      script.statements.first().arguments.size() == 1 &&
                      script.statements.first().arguments.first().second == key.toUtf8();
    if (!same) {
        std::fprintf(stderr, "read back differently: %s\n%s\n", line.toUtf8().constData(),
                     script.error ? qPrintable(script.error->message()) : "");
        std::abort();
    }
    return 0;
}

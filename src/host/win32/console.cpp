#include "console.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>

namespace win32host {
namespace {

// Points a C stream at the console; when the stream cannot be reopened, its descriptor is made a copy of
// the console's.
void reopenOnConsole(FILE *stream)
{
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) == 0) {
        return;
    }
    const int console = _open("CONOUT$", _O_WRONLY);
    if (console >= 0) {
        _dup2(console, _fileno(stream));
        _close(console);
    }
}

// A windowed program's C streams start connected to nothing, unless whoever started it redirected them (to a
// file or a pipe), which must stay as it is.
bool isConnected(FILE *stream)
{
    // -2: the stream is not associated with any output; -1: no valid handle behind its descriptor.
    const int descriptor = _fileno(stream);
    return descriptor >= 0 && _get_osfhandle(descriptor) >= 0;
}

} // namespace

ConsoleOutcome attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Otherwise nothing would show in the command prompt that started the program.
        for (FILE *stream : {stdout, stderr}) {
            if (!isConnected(stream)) {
                reopenOnConsole(stream);
            }
        }
        std::ios::sync_with_stdio();
        return ConsoleOutcome::AttachedToParent;
    }
    if (!IsDebuggerPresent() || !AllocConsole()) {
        return ConsoleOutcome::None;
    }
    // The log lines are UTF-8 (Persian names among them); this console is ours to set.
    SetConsoleOutputCP(CP_UTF8);
    reopenOnConsole(stdout);
    reopenOnConsole(stderr);
    // The C++ streams write through the C streams again, now that those point somewhere.
    std::ios::sync_with_stdio();
    return ConsoleOutcome::NewConsole;
}

} // namespace win32host

#include "console.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>

namespace win32host {
namespace {

// Points a C stream at the new console; when the stream cannot be reopened, its descriptor is made a copy of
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

} // namespace

ConsoleOutcome attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        return ConsoleOutcome::AttachedToParent;
    }
    if (!IsDebuggerPresent() || !AllocConsole()) {
        return ConsoleOutcome::None;
    }
    reopenOnConsole(stdout);
    reopenOnConsole(stderr);
    // The C++ streams write through the C streams again, now that those point somewhere.
    std::ios::sync_with_stdio();
    return ConsoleOutcome::NewConsole;
}

} // namespace win32host

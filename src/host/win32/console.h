#pragma once

namespace win32host {

enum class ConsoleOutcome {
    AttachedToParent, // started from a command prompt: output goes to it
    NewConsole,       // no parent console, but a debugger: output goes to a console of our own
    None,             // neither: output goes nowhere the user sees
};

// A windowed program has no console of its own. Attaches to the parent's console and points the standard
// output and error streams that were not redirected at it; failing that, and only under a debugger, opens a
// new console and points both streams at it.
ConsoleOutcome attachConsole();

} // namespace win32host

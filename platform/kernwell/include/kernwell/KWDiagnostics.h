#pragma once

#include <kernwell/KernwellExport.h>

#include <string>

/// What the engine says to a person when no caller can be told: a render
/// given up inside a worker, a scene that cannot be drawn, a plug-in class
/// that is not there. Each line comes in two forms: the message (what went
/// wrong, with the frame when it is known) and the engine's own line. Without
/// a handler the engine's line goes to standard error as it is; a command
/// line installs a handler that writes the message in its own form.
///
/// Threads: any thread writes; the handler is called on the writing thread.
class KW_EXPORT KWDiagnostics {
public:
    using Handler = void (*)(const std::string& message);

    /// Writes `message` through the handler, or `engineLine` (the message
    /// when empty) and a line break to standard error without one.
    static void write(const std::string& message, const std::string& engineLine = std::string());
    /// Installs a handler (null: standard error) and answers the previous one.
    static Handler setHandler(Handler handler);
};

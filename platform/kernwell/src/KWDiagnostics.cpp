/*
 * Sends each diagnostic to one process-wide handler, held in an atomic pointer, or to stderr while
 * none is set.
 */
#include <kernwell/KWDiagnostics.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<KWDiagnostics::Handler> gHandler{nullptr};

} // namespace

void KWDiagnostics::write(const std::string& message, const std::string& engineLine)
{
    if (const Handler handler = gHandler.load()) {
        handler(message);
        return;
    }
    // Only the stderr path uses engineLine; a handler gets the plain message.
    const std::string& line = engineLine.empty() ? message : engineLine;
    std::fprintf(stderr, "%s\n", line.c_str());
}

KWDiagnostics::Handler KWDiagnostics::setHandler(Handler handler) { return gHandler.exchange(handler); }

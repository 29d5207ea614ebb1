/*
 * Throws when an interface call comes from another thread, and logs failed events; the text passed
 * in names the culprit.
 */
#include <ui/MainThread.h>

#include <kernwell/KWException.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <string>

namespace ui {

void requireMainThread(const char* what)
{
    if (!rt::MainLoop::isMainThread())
        throw KWException(std::string("interface call off the main thread: ") + what);
}

void reportEventFailure(const char* what) { rt::Log::error(std::string("interface event failed: ") + what); }

} // namespace ui

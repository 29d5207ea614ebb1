#pragma once

#include <roofline/RooflineExport.h>

namespace roofline {

/// Where the library's failed assertions go. The default handler writes the
/// failure to the standard error stream and aborts; a program installs its
/// own (one that throws, for instance) with `setHandler`.
class RL_EXPORT AssertHandler {
public:
    virtual ~AssertHandler();
    virtual void assertFailed(const char* file, int line, const char* expression) = 0;

    /// Installs `handler` (null restores the default); the caller keeps it
    /// alive while installed.
    static void setHandler(AssertHandler* handler);
    /// The installed handler (the default one when none was set).
    static AssertHandler* getHandler();
    /// Reports a failed assertion to the installed handler.
    static void callAssertFailed(const char* file, int line, const char* expression);
};

} // namespace roofline

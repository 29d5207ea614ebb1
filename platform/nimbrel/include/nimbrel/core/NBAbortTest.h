#pragma once

#include <nimbrel/NimbrelExport.h>

/// The requester's abort test for the renders the current thread asks for
/// (non-zero: the render is given up), polled with the renderer's own abort
/// (kNBOptionStatus) between the processor's tiles and the GL renderer's pages. A
/// render that asks for no queue job has no one to set the renderer's abort
/// for it; this lets its requester stop it all the same. A scope sets the
/// test for its life; the earlier one comes back when it ends.
class NB_EXPORT NBAbortTestScope {
public:
    explicit NBAbortTestScope(int (*test)());
    ~NBAbortTestScope();
    NBAbortTestScope(const NBAbortTestScope&) = delete;
    NBAbortTestScope& operator=(const NBAbortTestScope&) = delete;

    /// The test of this thread's innermost scope; null outside every scope.
    static int (*current())();
    /// Whether the current test asks to give up.
    static bool requested();

private:
    int (*_previous)();
};

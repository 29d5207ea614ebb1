#pragma once

#include <nimbrel/NimbrelExport.h>

#include <cstdint>

/// One render at a time per virtual screen (graphics device): renders on GL
/// renderers of one screen are serialised through this lock. `Lock` waits
/// for the screen and returns a token, never 0; `Unlock` releases the
/// screen only for the token of the lock that holds it (a stale or foreign
/// token is refused and changes nothing). Negative screens are refused with
/// token 0. The lock is not recursive: a thread holding a screen must not
/// lock it again.
class NB_EXPORT NBRenderLock {
public:
    static std::uint64_t Lock(int virtualScreen);
    /// Like Lock, but returns 0 at once when the screen is held.
    static std::uint64_t TryLock(int virtualScreen);
    /// True when the token held the screen and it is now free.
    static bool Unlock(int virtualScreen, std::uint64_t token);
    /// Whether some render holds the screen.
    static bool IsLocked(int virtualScreen);
};

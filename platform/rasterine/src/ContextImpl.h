#pragma once

// The EGL side of a context: private to the library.

#include <rasterine/Context.h>

#include <epoxy/egl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Rasterine {

class Context::Impl {
public:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    bool owned = true;
    std::uint64_t generation = 0;
    std::uint64_t group = 0; // generation of the first context of the share group
    std::atomic<int> virtualScreen{0};
    ContextPtr share; // keeps the context whose objects we share alive
    Context* owner = nullptr;

    // The thread the context is current on (default id when none).
    std::atomic<std::thread::id> currentThread{};

    mutable std::mutex pendingMutex;
    std::vector<std::pair<ObjectKind, unsigned>> pending;

    /// Deletes the queued objects; the context must be current here.
    void runPendingDeletions();
};

/// Deletes one GL object in the current context.
void deleteGLObjectNow(ObjectKind kind, unsigned name);

/// Deletes name on the context of that generation (at once when it is
/// current here, later otherwise); does nothing when that context is gone,
/// whose objects went with it.
/// With generation 0 (or that context gone) a shareable object goes to any
/// living context of the share group.
void releaseGLObject(std::uint64_t generation, std::uint64_t group, ObjectKind kind, unsigned name);

/// The generation of the calling thread's current context; 0 when none.
std::uint64_t currentGeneration();

/// Reads the limits of the current context into the process-wide record once.
void captureLimitsFromCurrentContext();
/// Whether the limits have been read.
bool limitsCaptured();

/// The layer's EGL display, initialised on first use; EGL_NO_DISPLAY and a
/// reason when none can be had.
EGLDisplay layerDisplay(std::string* why = nullptr);

} // namespace Rasterine

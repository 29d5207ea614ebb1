#pragma once

#include <Vantrix/VantrixExport.h>

#include <cstdint>
#include <mutex>

class KWMutex;
class NBRenderer;

/// Serialises renders on a graph renderer. A GL renderer's render takes the
/// render queue's lock of its virtual screen once a render queue is set
/// (VxNimbrel::setRenderQueue), before that the process-wide hardware mutex.
/// A software renderer's render takes that renderer's own mutex, so frames
/// rendered at once on renderers of their own do not wait for each other
/// (its abort option is per renderer too); a null renderer takes the
/// process-wide software mutex. Locks on construction, unlocks on
/// destruction.
class VX_EXPORT VxRendererMutexLocker {
public:
    explicit VxRendererMutexLocker(NBRenderer* renderer);
    ~VxRendererMutexLocker();
    VxRendererMutexLocker(const VxRendererMutexLocker&) = delete;
    VxRendererMutexLocker& operator=(const VxRendererMutexLocker&) = delete;

    void lock();
    void unlock();

    /// The mutex this locker chose (for tests): null for a software
    /// renderer, which locks its own (getRendererMutex).
    KWMutex* getMutex() const { return mutex; }
    std::recursive_mutex* getRendererMutex() const { return rendererMutex; }
    /// The virtual screen of a GL renderer, -1 otherwise.
    std::int32_t getVirtualScreen() const { return virtualScreen; }

    /// The two process-wide mutexes.
    static KWMutex& hardwareMutex();
    static KWMutex& softwareMutex();

private:
    KWMutex* mutex = nullptr;
    std::recursive_mutex* rendererMutex = nullptr;
    std::uint64_t queueToken = 0;
    bool held = false;
    std::int32_t virtualScreen = -1;
};

#pragma once

#include <Vantrix/VantrixExport.h>

#include <cstdint>

class KWMutex;
class NBRenderer;

/// Serialises renders on one kind of graph renderer. A GL renderer's render
/// takes the render queue's lock of its virtual screen once a render queue is
/// set (VxNimbrel::setRenderQueue), before that the process-wide hardware
/// mutex; software renderers (and a null renderer) share the software mutex.
/// Locks on construction, unlocks on destruction.
class VX_EXPORT VxRendererMutexLocker {
public:
    explicit VxRendererMutexLocker(NBRenderer* renderer);
    ~VxRendererMutexLocker();
    VxRendererMutexLocker(const VxRendererMutexLocker&) = delete;
    VxRendererMutexLocker& operator=(const VxRendererMutexLocker&) = delete;

    void lock();
    void unlock();

    /// The mutex this locker chose (for tests).
    KWMutex* getMutex() const { return mutex; }
    /// The virtual screen of a GL renderer, -1 otherwise.
    std::int32_t getVirtualScreen() const { return virtualScreen; }

    /// The two process-wide mutexes.
    static KWMutex& hardwareMutex();
    static KWMutex& softwareMutex();

private:
    KWMutex* mutex = nullptr;
    std::uint64_t queueToken = 0;
    bool held = false;
    std::int32_t virtualScreen = -1;
};

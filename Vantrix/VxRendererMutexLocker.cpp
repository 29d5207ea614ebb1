/*
 * Picks a renderer's lock once, in the constructor, then takes and releases it through lock() and
 * unlock(). A non-zero queueToken marks a held queue lock and held marks a mutex, so unlock()
 * knows what to release and does nothing when neither is set.
 */
#include <Vantrix/VxRendererMutexLocker.h>

#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWMutex.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/queue/NBRenderQueue.h>

KWMutex& VxRendererMutexLocker::hardwareMutex()
{
    static KWMutex mutex(true);
    return mutex;
}

KWMutex& VxRendererMutexLocker::softwareMutex()
{
    static KWMutex mutex(true);
    return mutex;
}

VxRendererMutexLocker::VxRendererMutexLocker(NBRenderer* renderer)
{
    if (auto* gl = dynamic_cast<NBGLRenderer*>(renderer)) {
        mutex = &hardwareMutex();
        virtualScreen = gl->GetVirtualScreen();
    } else if (renderer) {
        rendererMutex = &renderer->GetMutex();
    } else {
        mutex = &softwareMutex();
    }
    lock();
}

VxRendererMutexLocker::~VxRendererMutexLocker()
{
    unlock();
}

void VxRendererMutexLocker::lock()
{
    // Calls do not nest: after two lock() calls one unlock() releases.
    if (held || queueToken != 0)
        return;
    // Asked at each lock, so a locker made before a queue was set moves to the queue when locked
    // again.
    if (virtualScreen >= 0 && VxNimbrel::getRenderQueue()) {
        queueToken = NBRenderQueue::LockRender(virtualScreen);
        return;
    }
    if (rendererMutex)
        rendererMutex->lock();
    else
        mutex->lock();
    held = true;
}

void VxRendererMutexLocker::unlock()
{
    if (queueToken != 0) {
        NBRenderQueue::UnlockRender(virtualScreen, queueToken);
        queueToken = 0;
    }
    if (held) {
        held = false;
        if (rendererMutex)
            rendererMutex->unlock();
        else
            mutex->unlock();
    }
}

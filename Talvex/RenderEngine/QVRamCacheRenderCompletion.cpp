/*
 * Passes one finished frame between threads a field at a time, with every accessor under the same
 * mutex. Two getters called in a row take the lock twice, so a setter on another thread can run
 * between them.
 */
#include <Talvex/RenderEngine/QVRamCacheRenderCompletion.h>

#include <Talvex/RenderEngine/QVRamCacheManager.h>

#include <kernwell/KWBitmap.h>

std::shared_ptr<KWBitmap> QVRamCacheRenderCompletion::getImage()
{
    KWLockGuard<KWMutex> guard(_mutex);
    // The returned pointer is copied before the guard unlocks, so it keeps the bitmap alive after
    // a later setImage.
    return _image;
}

void QVRamCacheRenderCompletion::setImage(const std::shared_ptr<KWBitmap>& image)
{
    KWLockGuard<KWMutex> guard(_mutex);
    _image = image;
}

CMTime QVRamCacheRenderCompletion::getTime()
{
    KWLockGuard<KWMutex> guard(_mutex);
    return _time;
}

void QVRamCacheRenderCompletion::setTime(const CMTime& time)
{
    KWLockGuard<KWMutex> guard(_mutex);
    _time = time;
}

std::uint32_t QVRamCacheRenderCompletion::getRenderTime()
{
    KWLockGuard<KWMutex> guard(_mutex);
    return _renderTime;
}

void QVRamCacheRenderCompletion::setRenderTime(std::uint32_t renderTime)
{
    KWLockGuard<KWMutex> guard(_mutex);
    _renderTime = renderTime;
}

KWPtr<QVRamCacheManager> QVRamCacheRenderCompletion::getRamCacheManager()
{
    KWLockGuard<KWMutex> guard(_mutex);
    return _ramCacheManager;
}

void QVRamCacheRenderCompletion::setRamCacheManager(const KWPtr<QVRamCacheManager>& manager)
{
    KWLockGuard<KWMutex> guard(_mutex);
    _ramCacheManager = manager;
}

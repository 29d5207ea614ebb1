#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWPtr.h>

#include <cstdint>
#include <memory>

class KWBitmap;
class QVRamCacheManager;

/// What a frame the RAM preview finished hands to the main thread for the
/// progress dialog: its picture, its time, its render time (0 here) and the
/// manager, kept alive until the completion goes. Thread-safe: each field
/// is read and written whole.
class QV_EXPORT QVRamCacheRenderCompletion {
public:
    QVRamCacheRenderCompletion() = default;
    QVRamCacheRenderCompletion(const QVRamCacheRenderCompletion&) = delete;
    QVRamCacheRenderCompletion& operator=(const QVRamCacheRenderCompletion&) = delete;

    /// A copy of the picture (null: none).
    std::shared_ptr<KWBitmap> getImage();
    void setImage(const std::shared_ptr<KWBitmap>& image);
    CMTime getTime();
    void setTime(const CMTime& time);
    std::uint32_t getRenderTime();
    void setRenderTime(std::uint32_t renderTime);
    KWPtr<QVRamCacheManager> getRamCacheManager();
    void setRamCacheManager(const KWPtr<QVRamCacheManager>& manager);

private:
    KWMutex _mutex;
    std::shared_ptr<KWBitmap> _image;
    CMTime _time = kCMTimeZero;
    std::uint32_t _renderTime = 0;
    KWPtr<QVRamCacheManager> _ramCacheManager;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KWImage;
class QVListController;

/// A thumbnail request's own data, carried by its builder job and handed
/// back with the result: which list and row, at which time, and the image
/// once rendered.
class QV_EXPORT QVListImageCompletion {
public:
    QVListImageCompletion();
    ~QVListImageCompletion();

    QVListController* listController() const { return _listController.load(); }
    void setListController(QVListController* list) { _listController.store(list); }
    std::uint32_t renderNodeID = 0;
    CMTime time() const;
    void setTime(const CMTime& time);
    double pixelAspectRatio = 1.0;
    std::shared_ptr<KWImage> imageRef;

private:
    std::atomic<QVListController*> _listController{nullptr};
    mutable std::mutex _timeLock;
    CMTime _time = kCMTimeZero;
};

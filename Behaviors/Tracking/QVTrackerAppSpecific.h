#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>

#include <cstdint>
#include <memory>

class KWBitmap;
class QVChanSceneNodeRef;
class QVChannelFolder;
class QVTracker;

/// Everything a tracker needs of the application: its source's frames as
/// bitmaps, the source's bounds, field dominance and pixel aspect ratio, the
/// playback session that drives an analysis, document notifications, and
/// moving another object onto a tracked point. The source is the tracker's
/// "Tracker Module Source Image" reference channel.
class BH_EXPORT QVTrackerAppSpecific {
public:
    virtual ~QVTrackerAppSpecific();

    virtual void cleanup(QVTracker* tracker, QVChanSceneNodeRef* source) = 0;
    virtual void notify(QVChanSceneNodeRef* source, bool flag) = 0;
    virtual KWRect<double> getImageBounds(const CMTime& time, QVChanSceneNodeRef* source) = 0;
    virtual std::shared_ptr<KWBitmap> getImage(const CMTime& time, QVChanSceneNodeRef* source, KWRect<double>& bounds,
                                               const KWRect<double>& region, KWRect<double>& visible,
                                               KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space) = 0;
    virtual std::shared_ptr<KWBitmap> getSubImage(const CMTime& time, QVChanSceneNodeRef* source,
                                                  KWRect<double>& bounds, const KWRect<double>& region,
                                                  KWRect<double>& visible, KWPixelFormat::ChannelOrder order,
                                                  const KWColorSpaceHandle& space) = 0;
    virtual bool isImageFlipped() = 0;
    virtual std::int32_t getSourceFieldDominance(QVChanSceneNodeRef* source) = 0;
    virtual void setSupportInterlacedTracking(bool on) = 0;
    virtual double getSourceAspectRatio(QVChanSceneNodeRef* source) = 0;
    virtual void update(QVChanSceneNodeRef** source, const CMTime& time) = 0;
    /// Does nothing.
    virtual void setToTime(QVChanSceneNodeRef* source, const CMTime& time);
    virtual void init(QVTracker* tracker, QVChanSceneNodeRef* source, const CMTime& time, bool forward) = 0;
    virtual void finalize(QVTracker* tracker, QVChanSceneNodeRef* source) = 0;
    virtual void moveObject(QVChannelFolder* folder, QVChanSceneNodeRef* source, const CMTime& time, double x,
                            double y) = 0;
    virtual void moveObject4Corner(QVChannelFolder* folder, QVChanSceneNodeRef* source, const CMTime& time,
                                   int corner, double x, double y) = 0;
    virtual void dumpImage(const std::shared_ptr<KWBitmap>& bitmap) = 0;
};

#pragma once

#include <Behaviors/Tracking/QVTrackerAppSpecific.h>

class QVCanvasModule;
class QVImageElement;
class QVSceneNode;

/// The application glue of every tracker: renders the source image element
/// at a time (on the CPU, its own placement undone, so the bitmap holds the
/// element's pixels in its own pixel space; one bitmap cached per element,
/// time, footage and drop-zone state), reports its bounds, field dominance
/// and pixel aspect ratio, and runs the playback session of an analysis in
/// the canvas of the source's window document. Without a window document
/// (a headless program) no playback starts: an analysis is then driven by
/// QVTrackerHeadlessDriver.
class BH_EXPORT QVTrackerPlexaSpecific : public QVTrackerAppSpecific {
public:
    QVTrackerPlexaSpecific();
    ~QVTrackerPlexaSpecific() override;

    void cleanup(QVTracker* tracker, QVChanSceneNodeRef* source) override;
    void notify(QVChanSceneNodeRef* source, bool flag) override;
    KWRect<double> getImageBounds(const CMTime& time, QVChanSceneNodeRef* source) override;
    std::shared_ptr<KWBitmap> getImage(const CMTime& time, QVChanSceneNodeRef* source, KWRect<double>& bounds,
                                       const KWRect<double>& region, KWRect<double>& visible,
                                       KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space) override;
    std::shared_ptr<KWBitmap> getSubImage(const CMTime& time, QVChanSceneNodeRef* source, KWRect<double>& bounds,
                                          const KWRect<double>& region, KWRect<double>& visible,
                                          KWPixelFormat::ChannelOrder order,
                                          const KWColorSpaceHandle& space) override;
    bool isImageFlipped() override;
    std::int32_t getSourceFieldDominance(QVChanSceneNodeRef* source) override;
    void setSupportInterlacedTracking(bool on) override;
    double getSourceAspectRatio(QVChanSceneNodeRef* source) override;
    void update(QVChanSceneNodeRef** source, const CMTime& time) override;
    using QVTrackerAppSpecific::setToTime;
    void init(QVTracker* tracker, QVChanSceneNodeRef* source, const CMTime& time, bool forward) override;
    void finalize(QVTracker* tracker, QVChanSceneNodeRef* source) override;
    void moveObject(QVChannelFolder* folder, QVChanSceneNodeRef* source, const CMTime& time, double x,
                    double y) override;
    void moveObject4Corner(QVChannelFolder* folder, QVChanSceneNodeRef* source, const CMTime& time, int corner,
                           double x, double y) override;
    void dumpImage(const std::shared_ptr<KWBitmap>& bitmap) override;
    /// Stops playback, moves the scene to `time` and posts 0x02.
    virtual void setToTime(QVChanSceneNodeRef* source, CMTime& time);

    bool supportsInterlacedTracking() const { return _supportInterlaced; }
    bool loopWasOn() const { return _loopWasOn; }
    /// The intersection of two rectangles, an empty one with size 0.
    static KWRect<double> intersect(const KWRect<double>& a, const KWRect<double>& b);
    /// The canvas module of the window document of `node`'s scene, or null.
    static QVCanvasModule* canvasModuleOf(QVSceneNode* node);

private:
    std::shared_ptr<KWBitmap> _cachedBitmap;
    CMTime _cachedTime = kCMTimeNegativeInfinity;
    QVImageElement* _cachedSource = nullptr;
    bool _loopWasOn = false;
    bool _supportInterlaced = false;
    std::int32_t _cachedFootageID = 0;
    bool _cachedDropZone = false;
    bool _cachedDropZoneReplaced = false;
    std::int32_t _cachedDropFitMode = -1;
};

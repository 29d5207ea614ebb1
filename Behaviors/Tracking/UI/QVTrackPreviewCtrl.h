#pragma once

// The track preview row of the tracker inspectors: the search area of the
// selected track, magnified, with a fixed cross at its centre. Dragging in
// the preview moves the track (or its result, or its result offset, where
// those are keyed at the preview's time) so that the image follows the
// pointer; dragging with Option resizes the pattern.

#include <Behaviors/BehaviorsExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <paneline/QVViewController.h>
#include <paneline/YNBuildContext.h>

#include <cstdint>
#include <memory>

class KWBitmap;
class QVClassicTracker;
class QVObjectManipulator;
class QVScene;
class QVTrack;

class BH_EXPORT QVTrackPreviewCtrl : public QVViewController {
public:
    QVTrackPreviewCtrl(QVClassicTracker* tracker, const CMTime& time);
    ~QVTrackPreviewCtrl() override;

    void setTrack(QVTrack* track);
    QVTrack* track() const { return _track; }
    QVClassicTracker* getTracker() const { return _tracker; }
    KWRect<double> getTrackBox() const { return _box; }
    KWVector2<double> getTrackPos() const { return _pos; }
    std::int32_t getTrackSize() const;
    void setTrackSize(std::int32_t size);
    void setTrackPos(const KWVector2<double>& position);
    /// The object owning the tracker's channels, and its scene.
    QVObjectManipulator* getObjectManipulator() const;
    QVScene* scene() const;

    /// Fetches the search-area bitmap again when it is stale.
    void drawImage();
    const std::shared_ptr<KWBitmap>& bitmap() const { return _bitmap; }
    const CMTime& time() const { return _time; }
    bool isDirty() const { return _dirty; }

    void update() override;
    void notify(std::uint32_t flags) override;
    void postNotification(std::uint32_t flags) override;
    /// The flags posted, in order (for the owner and its tests).
    std::uint32_t lastPosted() const { return _lastPosted; }

private:
    void displayModeCheck();

    QVClassicTracker* _tracker = nullptr;
    QVTrack* _track = nullptr;
    KWRect<double> _box{0.0, 0.0, -1.0, -1.0};
    KWVector2<double> _pos{0.0, 0.0};
    CMTime _time = kCMTimeZero;
    bool _dirty = true;
    bool _displayPattern = false;
    std::shared_ptr<KWBitmap> _bitmap;
    std::uint32_t _lastPosted = 0;
};

/// The preview's view: pointer drags in view points.
class BH_EXPORT QVTrackPreview {
public:
    explicit QVTrackPreview(QVTrackPreviewCtrl* controller) : _controller(controller) {}

    void setBoundsSize(double width, double height)
    {
        _width = width;
        _height = height;
    }
    /// Point in view points (y up); flags: the event's modifier flags.
    void mouseDown(const KWVector2<double>& point, std::uint32_t flags);
    void mouseDragged(const KWVector2<double>& point);
    void mouseUp();
    bool isResizing() const { return _zoom; }
    /// A display pass on the current GL context, whose projection maps the
    /// view's W × H points: the colour buffer cleared, then, while the
    /// tracker's behaviour is selected, the search area magnified through
    /// the magnifier program and the fixed cross at the centre.
    void draw(double width, double height);
    /// Whether a border is drawn for a dirty rectangle of that height: not
    /// for one of 2 points or less.
    static bool drawsBorderFor(double dirtyHeight) { return dirtyHeight > 2.0; }
    /// The magnification of the preview: view points per source pixel.
    double zoom() const;

private:
    /// Whether a drag can be turned into source units here.
    bool canDrag() const;

    QVTrackPreviewCtrl* _controller = nullptr;
    double _width = 0.0;
    double _height = 0.0;
    KWVector2<double> _mouseOrigin{0.0, 0.0};
    KWVector2<double> _lastMousePos{0.0, 0.0};
    bool _zoom = false;
    bool _capturing = false;
};

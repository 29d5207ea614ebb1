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
#include <ui/GLView.h>

#include <cstdint>
#include <memory>

class KWBitmap;
class QVClassicTracker;
class QVObjectManipulator;
class QVScene;
class QVTrack;
class QVTrackPreview;
class QVTrackPreviewBorderView;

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
    /// The row's OpenGL view and its border (null when the nib failed).
    QVTrackPreview* imageView() const { return _pImageView.get(); }
    QVTrackPreviewBorderView* borderView() const { return _pBorderView.get(); }
    static constexpr const char* kNib = "QVTrackPreview";
    const CMTime& time() const { return _time; }
    bool isDirty() const { return _dirty; }

    void update() override;
    void notify(std::uint32_t flags) override;
    void postNotification(std::uint32_t flags) override;
    /// The flags posted, in order (for the owner and its tests).
    std::uint32_t lastPosted() const { return _lastPosted; }

    // Filled by the nib.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<QVTrackPreview> _pImageView;
    std::shared_ptr<QVTrackPreviewBorderView> _pBorderView;

private:
    void displayModeCheck();
    void redisplay();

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

/// The preview's view: an OpenGL view in its own context (sharing objects
/// with every other), y growing upwards. Pointer drags are taken in view
/// points; the display pass draws the controller's search bitmap.
class BH_EXPORT QVTrackPreview : public ui::GLView {
public:
    explicit QVTrackPreview(QVTrackPreviewCtrl* controller, const ui::Rect& frame = ui::Rect());
    ~QVTrackPreview() override;

    bool isFlipped() const override { return false; }
    bool isOpaque() const override { return true; }

    QVTrackPreviewCtrl* controller() const { return _controller; }
    void setController(QVTrackPreviewCtrl* controller) { _controller = controller; }
    /// Sets the view's size (its frame keeps its origin).
    void setBoundsSize(double width, double height);

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Point in view points (y up); flags: the event's modifier flags.
    void mouseDown(const KWVector2<double>& point, std::uint32_t flags);
    void mouseDragged(const KWVector2<double>& point);
    void mouseUp();
    bool isResizing() const { return _zoom; }

    /// Blending and the default colour, once the context exists.
    void prepareGL() override;
    /// The viewport over the drawable and the projection in view points
    /// (so the quad and the cross, sized in points, fill it at any backing
    /// scale), then the display pass.
    void drawGL() override;
    /// A display pass on the current GL context, whose projection maps the
    /// view's W × H points: the colour buffer cleared, then, while the
    /// tracker's behaviour is selected, the search area magnified through
    /// the magnifier program and the fixed cross at the centre.
    void draw(double width, double height);
    using ui::GLView::draw;
    /// Whether a border is drawn for a dirty rectangle of that height: not
    /// for one of 2 points or less.
    static bool drawsBorderFor(double dirtyHeight) { return dirtyHeight > 2.0; }
    /// The magnification of the preview: view points per source pixel.
    double zoom() const;
    /// Display passes drawn in the window (for tests).
    int framesDrawn() const { return _framesDrawn; }

private:
    /// Whether a drag can be turned into source units here.
    bool canDrag() const;
    KWVector2<double> pointOf(const ui::Event& e) const;

    QVTrackPreviewCtrl* _controller = nullptr;
    KWVector2<double> _mouseOrigin{0.0, 0.0};
    KWVector2<double> _lastMousePos{0.0, 0.0};
    bool _zoom = false;
    bool _capturing = false;
    int _framesDrawn = 0;
};

/// The preview's frame: the inspector's gradient border, drawn but for
/// dirty rectangles of 2 points high or less.
class BH_EXPORT QVTrackPreviewBorderView : public ui::View {
public:
    using ui::View::View;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// Whether the last pass drew the border (for tests).
    bool drewBorder() const { return _drewBorder; }

private:
    bool _drewBorder = false;
};

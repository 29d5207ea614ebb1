#pragma once

// The canvas control of a point tracker: it draws the tracks (centre and
// look-ahead handles, result markers, fail points, the frame-failure
// badge, hints, the magnifier and the sweep rectangle) and edits them
// (picking, selecting by click and sweep, dragging centres, look-ahead
// vectors and results, hiding and showing tracks, stopping an analysis and
// deleting tracked keyframes from the keyboard). Every change goes through
// the tracker and is wrapped in an undo capture of the scene.

#include <Behaviors/Tracking/UI/QVTrackerOSCAPI.h>

#include <cmtime/CMTime.h>
#include <ui/Responder.h>

#include <string>

class HKOnScreenControl;
class QVClassicTracker;
class QVElement;
class QVTrackerMotionPathOnscreenControl;
namespace Rasterine {
class GL;
}

class BH_EXPORT QVClassicTrackerOSC : public QVTrackerOSCAPI {
public:
    /// Parts: track centre, look-ahead handle, fail point, result at the
    /// current frame, the match-moved object, a track's motion path.
    enum Part : std::uint32_t {
        kPartCenter = 1,
        kPartLookAhead = 2,
        kPartFailPoint = 3,
        kPartResult = 4,
        kPartMovedObject = 5,
        kPartPath = 6
    };
    /// Hints closer than this (source units) to a dragged centre catch it.
    static constexpr double kSnapDistance = 5.0;
    /// A sweep picks once its width or height reaches this (view pixels).
    static constexpr double kMinimumSweep = 5.0;

    /// The size in view pixels of each of the control's images.
    struct Asset {
        const char* name;
        int width;
        int height;
    };
    static const Asset& assetNamed(const std::string& name);

    QVClassicTrackerOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVClassicTrackerOSC() override;

    QVTracker* getTracker() const override;
    QVClassicTracker* getClassicTracker() const;
    bool canRemoveTracks() const;
    void refreshSelection();
    /// The paths of the tracks' results, made once a point tracker is
    /// found; null before.
    QVTrackerMotionPathOnscreenControl* motionPathOSC();
    /// The path controls (the first; the motion-path control lists all).
    HKOnScreenControl* getAssociatedOSC();

    // Drawing.
    void draw() override;
    void drawOSC(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView, int mode) override;
    void drawHints(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView);
    void drawZoomedBox(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView);
    void drawSelectionRect();

    // Editing.
    std::int32_t hitCheck(const ui::Event& e) override;
    void mouseMoved(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool keyDownOSC(const ui::Event& e) override;
    bool keyUpOSC(const ui::Event& e) override;
    bool deleteSelection() override;
    bool selectAll() override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    void menuHideTrack();
    void menuHideOtherTrack();
    void menuShowAllTracks();
    /// Runs a menu item's command ("menuHideTrack:" and the others).
    bool performMenuCommand(const std::string& command);
    /// The target of the context menu's items: it answers their commands.
    ui::Responder& menuTarget() { return _menuTarget; }

    /// Picks the tracks inside the sweep rectangle.
    void select();
    /// Moves what the active part names to the source point (x, y).
    void modify(const ui::Event& e, double x, double y);
    /// Replaces (x, y) by the last hint closer than the snap distance, while
    /// the hints are shown.
    void snapToHints(QVRenderState* state, double& x, double& y);
    bool willMagnify(const ui::Event& e);
    /// The text of the tip over a track's handle, or empty.
    std::string tipForTracker(QVTrack* track, const ui::Event& e);
    /// The roving tip's placement: sized to its text, centred above the
    /// pointer.
    static constexpr int kTipPlacement = 305;
    /// Whether the shared roving tip is up and this control's.
    bool hasRovingTip() const;

    // State, for the owner and its tests.
    bool isMagnifying() const { return _magnify; }
    double magnifyFactor() const { return _magnifyVal; }
    bool isSelecting() const { return _selecting; }
    bool isDraggingCenter() const { return _isDraggingCenter; }
    bool displaysHints() const { return _displayHints; }
    bool drawsArrow() const { return _shouldDrawArrow; }
    const double* selectionViewVolume() const { return _selectionViewVolume; }
    /// Points where the last display pass drew each image, by name (view
    /// pixels, lower-left corners), in drawing order: what tests look at.
    struct Drawn {
        std::string image;
        double x, y;
        QVTrack* track;
    };
    const std::vector<Drawn>& lastDrawn() const { return _drawn; }

    /// The element a Match Move behaviour moves (part 5 of the hit test):
    /// the behaviour's scene node when it is an element, else null.
    QVElement* movedObject() const;

private:
    QVTracker* getTrackerOf() const;
    /// The source point under a film point; false when it cannot be found.
    bool projectToSource(double fx, double fy, double& x, double& y) const;
    KWMatrix44Tmpl<double> drawingMatrix(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView) const;
    void drawAsset(Rasterine::GL& gl, const Asset& image, double x, double y, int mode, QVTrack* track);
    void drawAssetWithShadow(Rasterine::GL& gl, const Asset& image, const Asset& shadow, double x, double y,
                             int mode, QVTrack* track);
    void setTrackColour(Rasterine::GL& gl, QVTrack* track, float alpha, bool ownAlpha);
    void makeFirstTrack(QVTrack* track);
    void beginCapture(const char* undoName);
    void endCapture();
    CMTime now() const;
    CMTime frameDuration() const;
    bool isPlaying() const;
    /// The canvas shows tool information (its View menu switch).
    bool showsToolInfo() const;
    void endRovingTip();
    double patternHeight(QVTrack* track) const;

    bool _magnify = false;
    bool _selecting = false;
    bool _isDraggingCenter = false;
    double _magnifyVal = 4.0;
    CMTime _magnifyTime = kCMTimeZero;
    double _magnifyPosX = 0.0;
    double _magnifyPosY = 0.0;
    bool _shouldDrawArrow = false;
    unsigned _texName = 0;
    double _selectionViewVolume[4] = {0.0, 0.0, 0.0, 0.0};
    bool _displayHints = false;
    std::unique_ptr<QVTrackerMotionPathOnscreenControl> _motionPathOSC;
    /// A press on a path: the drag goes to the path control.
    bool _isDraggingPath = false;
    std::uint32_t _modifiers = 0;
    std::vector<Drawn> _drawn;
    ui::Responder _menuTarget;
};

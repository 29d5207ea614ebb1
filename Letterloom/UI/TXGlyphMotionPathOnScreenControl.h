#pragma once

// The paths the selected glyphs of a text layer travel through their offset
// animation, one per selected glyph, drawn on the canvas. Only the focused
// glyph's path shows its keyframes and takes presses; before its first edit
// the glyph is given a style run of its own, so that moving a keyframe
// moves that glyph alone. TXSequenceMotionPathOSC shows a sequence
// behaviour's Position keyframes the same way.

#include <Letterloom/UI/LetterloomUIExport.h>

#include <handlewick/HKAnimationPath.h>
#include <handlewick/HKOnScreenControl.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelRef.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {
class Responder;
}

class QVChannelPosition3D;
struct QVKeyframe;
class QVRenderState;
class TXSequenceBehavior;
class TXTextLayout;
class TXTextObject;
class TXTextStyle;

namespace TXGlyphMotionPathOSCBrushes {
/// The focused glyph's path: red over the keyframe path's shadow.
TXUI_EXPORT extern const HKOutlineBrush gTextPathOutlineBrush;
/// Every other selected glyph's path.
TXUI_EXPORT extern const HKOutlineBrush gDeselectedTextPathOutlineBrush;
} // namespace TXGlyphMotionPathOSCBrushes

class TXGlyphMotionPathOnScreenControl;

/// The path of one glyph: the keyframes of a position channel (its style's
/// offset, or a sequence behaviour's Position) placed at the glyph, on the
/// film.
class TXUI_EXPORT TXGlyphAnimationPathOnScreenControl : public HKAnimationPath {
public:
    /// Samples drawn between two neighbouring keyframes at sampling
    /// resolution 1 (the deselected paths take a quarter of them).
    static constexpr int kSamplesPerSegment = 24;

    TXGlyphAnimationPathOnScreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                        QVChannelPosition3D* channel, TXGlyphMotionPathOnScreenControl* owner);
    ~TXGlyphAnimationPathOnScreenControl() override;

    /// Stores the glyph and, as the path's style, its style run's (null
    /// without one).
    void setTextObject(const std::shared_ptr<TXTextObject>& glyph);
    std::shared_ptr<TXTextObject> getTextObject() const { return _textObject; }
    /// The glyph's place in the layer's glyph vector (what the glyph
    /// selection and the focused glyph name).
    void setGlyphIndex(std::uint32_t index) { _glyphIndex = index; }
    std::uint32_t getGlyphIndex() const { return _glyphIndex; }
    const std::shared_ptr<TXTextStyle>& getStyle() const { return _style; }
    /// The channel the path shows and edits (null for none).
    QVChannelPosition3D* getPosition() const { return _position; }
    /// Edits another channel from now on (nothing when it is this one).
    void setChannelRef(QVChannelPosition3D* channel);
    const QVChannelRef& getChannelRef() const { return _pChannelRef; }

    /// The glyph's transform at the host's current render state, with its
    /// pivot at time t; false (m untouched) without a layer.
    bool getLocalToWorld(KWMatrix44Tmpl<double>& m, const CMTime& t);
    bool getWorldToLocal(KWMatrix44Tmpl<double>& m, const CMTime& t);

    /// Gives the layer's focused glyph a style run of its own when its run
    /// holds more characters, and edits the new run's offset from then on
    /// (one undo step, so that undo joins the runs again).
    void _splitStyleRuns();
    bool didSplitStyleRun() const { return _didSplitStyleRun; }
    void resetDidSplitStyleRun() { _didSplitStyleRun = false; }

    /// Cuts the path through points (world space, in order) at the near
    /// plane of the viewer's camera: edge i runs from point i to point i + 1,
    /// the last back to point 0, each cut to its part in front of the plane
    /// (edges gets two points per edge) with its visible bit. Without a near
    /// plane (an orthographic camera, or no camera) every edge is whole and
    /// visible.
    void clipPath(const std::vector<KWVector3<double>>& points, std::vector<KWVector3<double>>& edges,
                  std::vector<bool>& visible);

    /// The path with its keyframes (vertices) or as a plain curve, in the
    /// brush set by the owner.
    void drawWithVertices(bool vertices);
    /// A key point's square and its first pick name (the second is 4).
    struct KeyPointRect {
        std::uint32_t name = 0;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    /// The key points of a path of n samples (the glyph-space samples, the
    /// same points where they are drawn, their visible bits): one at each
    /// visible sample i from 0 to n - 2 that differs from sample i + 1,
    /// named floor(minU + 0.5) + i, 10 by 10 pixels in mode 2 and 2 by 2
    /// otherwise (pixel: drawing units per pixel); none for one sample.
    static std::vector<KeyPointRect> keyPointRects(const std::vector<KWVector3<double>>& samples,
                                                   const std::vector<KWVector3<double>>& drawn,
                                                   const std::vector<bool>& visible, double minUSeconds, int mode,
                                                   double pixel);
    /// The lines of a clipped path: edge l (points 2l and 2l + 1 of edges)
    /// for l from 0 to n - 2 when sample l or l + 1 is visible; the closing
    /// edge is never drawn.
    static std::vector<std::pair<KWVector3<double>, KWVector3<double>>>
    curveLines(const std::vector<KWVector3<double>>& edges, const std::vector<bool>& visible);
    /// One glyph's path as a plain curve through channel, sampled in the
    /// glyph's space and carried by its transform and view (world to the
    /// drawing space), with key points when asked for and the position has
    /// no active behaviours.
    void drawCurve(const QVRenderState& state, const KWMatrix44Tmpl<double>& view, int mode, bool keyPoints,
                   QVChannelPosition3D* channel);
    /// The sweep rectangle between two film points.
    void drawSelectionRect(double x0, double y0, double x1, double y1);
    /// Whether a behaviour drives the channel or the layer runs its
    /// behaviours: the path then shows no keyframes.
    bool hasActiveBehaviors() const;

    bool getAnimationSamples(std::vector<KWVector3<double>>& samples,
                             std::vector<KWVector3<double>>& keyframes) override;
    void beginKeyframeMove(int index) override;
    /// Moves keyframe index by a film offset from where it was when its move began.
    void moveKeyframe(int index, double dx, double dy) override;
    void endKeyframeMove(int index) override;
    /// Removes the selected keyframes; true when there were any.
    bool deleteSelectedKeyframes();

    /// The path's context-menu actions. Each first gives the focused glyph a
    /// run of its own, then acts on the selected keyframes in one undo step:
    /// Add keys the position at the host's time where it stands, Delete
    /// removes the selected keyframes, Set Interpolation gives them the
    /// interpolation code of the sender's tag, Lock and Disable toggle them
    /// (all on turns all off, else all on), Break Tangent marks their
    /// tangents as moving independently and Align Tangents makes each in
    /// tangent the mirror of the out tangent again.
    void menuAdd(void* sender);
    void menuDelete(void* sender);
    void menuSetInterpolation(void* sender);
    void menuLock(void* sender);
    void menuDisable(void* sender);
    void menuBreakTangent(void* sender);
    void menuAlignTangents(void* sender);

    /// The keyframes' times in path order (after the last samples).
    const std::vector<CMTime>& keyframeTimes() const { return _times; }
    /// Key flag of a keyframe whose two tangents move independently.
    static constexpr std::uint32_t kBrokenTangentFlag = 0x1;

    /// The path's context menu: the seven actions, sent to the owner's menu
    /// target (which finds the focused glyph's path when one is chosen). A
    /// keyframe under the pointer that is not selected is selected alone.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    /// Replaces the keyframe selection (indices in keyframe order).
    void setSelection(std::vector<int> keys) { _selectedKeys = std::move(keys); }

    /// The release, at a point in the glyph's own space: ends the keyframe
    /// moves and keeps the point.
    void mouseUpWithGlyphCoords(double x, double y);
    const KWVector3<double>& releasePoint() const { return _release; }

private:
    struct KeyStart {
        bool valid = false;
        CMTime time = kCMTimeZero;
        KWVector3<double> value;
        double filmX = 0, filmY = 0;
    };
    /// Glyph space at time t to film space.
    bool glyphToFilm(const CMTime& t, KWMatrix44Tmpl<double>& m);
    /// The keyframes' times as the channel holds them now (a path made
    /// since the last drawing has none yet).
    void refreshKeyTimes();
    /// Applies edit to the keys of X, Y and Z at each selected keyframe's
    /// time, in one undo step; false when nothing was selected.
    bool editSelectedKeys(const std::function<void(QVKeyframe& key)>& edit);
    /// The times of the selected keys that still stand in the path.
    std::vector<CMTime> selectedKeyTimes() const;
    /// The glyph at the path's index as the layer holds it now (the stored
    /// one when the layer has none there).
    std::shared_ptr<TXTextObject> currentGlyph() const;

    std::shared_ptr<TXTextObject> _textObject;
    std::shared_ptr<TXTextStyle> _style;
    bool _didSplitStyleRun = false;
    std::uint32_t _glyphIndex = 0;
    QVChannelPosition3D* _position = nullptr;
    QVChannelRef _pChannelRef;
    TXGlyphMotionPathOnScreenControl* _owner = nullptr;
    std::vector<CMTime> _times;
    std::vector<KeyStart> _starts;
    KWVector3<double> _release;
};

/// The canvas control showing the selected glyphs' paths.
class TXUI_EXPORT TXGlyphMotionPathOnScreenControl : public HKOnScreenControl {
public:
    static const KWUUID& getClassID();

    /// Builds the paths for the layer's glyph selection; draws in film space.
    TXGlyphMotionPathOnScreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                     QVChannelBase* channel);
    ~TXGlyphMotionPathOnScreenControl() override;

    /// Rebuilds the paths when the layer's text selection changed
    /// (0x200000).
    virtual void notify(std::uint32_t flags);
    /// One path per selected glyph that has a glyph object, in selection
    /// order; the path selection is emptied. Nothing without a text layer.
    virtual void refreshMotionPaths();
    /// The edited text layer (the object delegate's), or null.
    virtual TXTextLayout* getTextLayout() const;
    /// The channel a glyph's path shows: the style's offset.
    virtual QVChannelPosition3D* getOffsetChannel(const std::shared_ptr<TXTextStyle>& style);
    /// The glyph's matrix at state (the layer's own without a glyph).
    virtual void getTransformMatrix(KWMatrix44Tmpl<double>& m, const TXTextObject* glyph, const QVRenderState& state);
    /// Its inverse; false (m untouched) when the matrix has none, as a
    /// glyph's flat matrix has not.
    virtual bool getInvTransformMatrix(KWMatrix44Tmpl<double>& m, const TXTextObject* glyph,
                                       const QVRenderState& state);

    /// The index of the path under the pointer plus one, 0 for none (and
    /// no change of the hit list without a text layer).
    std::int32_t hitCheck(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event&) override { return false; }
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    /// Removes every path's selected keyframes; true when any path had some.
    bool deleteSelection();
    HKOnScreenControl* getAssociatedOSC() override;

    const std::vector<std::unique_ptr<TXGlyphAnimationPathOnScreenControl>>& paths() const { return _paths; }
    const std::vector<TXGlyphAnimationPathOnScreenControl*>& selectedPaths() const { return _selectedPaths; }
    bool isSelecting() const { return _selecting; }
    bool isStartingDrag() const { return _startDrag; }
    /// The glyph selection the last rebuild copied.
    const std::vector<std::uint32_t>& glyphSelection() const { return _glyphSelection; }
    /// Whether the path's glyph is the layer's focused glyph.
    bool isFocusedPath(const TXGlyphAnimationPathOnScreenControl& path) const;
    /// The target of the paths' context-menu items: each command goes to
    /// the focused glyph's path as the paths stand when it is chosen.
    ui::Responder* menuTarget() const { return _menuTarget.get(); }

protected:
    /// Makes the path of one glyph (the rebuild's; a subclass may make its own kind).
    virtual std::unique_ptr<TXGlyphAnimationPathOnScreenControl> makePath(QVChannelPosition3D* channel);

private:
    bool filmPoint(const ui::Event& e, double& x, double& y);
    void clearSelectedPaths();

    std::vector<std::unique_ptr<TXGlyphAnimationPathOnScreenControl>> _paths;
    std::vector<TXGlyphAnimationPathOnScreenControl*> _selectedPaths;
    std::vector<TXGlyphAnimationPathOnScreenControl*> _currentSelectedPaths;
    std::vector<std::uint32_t> _glyphSelection;
    bool _startDrag = false;
    bool _selecting = false;
    bool _capturing = false;
    double _pressX = 0.0, _pressY = 0.0;
    double _sweepX = 0.0, _sweepY = 0.0;
    std::unique_ptr<ui::Responder> _menuTarget;
};

/// Kept for the text framework's exports: does nothing.
TXUI_EXPORT void turnOnDebugObjects();

/// The keyframed Position of a sequence behaviour in custom sequencing, at
/// each selected glyph (reduced to the focused glyph when the selection
/// does not hold it).
class TXUI_EXPORT TXSequenceMotionPathOSC : public TXGlyphMotionPathOnScreenControl {
public:
    static const KWUUID& getClassID();

    TXSequenceMotionPathOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                            QVChannelBase* channel);
    ~TXSequenceMotionPathOSC() override;

    TXSequenceBehavior* getSequenceBehavior() const;
    TXTextLayout* getTextLayout() const override;
    /// The behaviour's Position sequence channel, whatever the style.
    QVChannelPosition3D* getOffsetChannel(const std::shared_ptr<TXTextStyle>& style) override;
    /// The paths only in custom sequencing.
    void draw() override;
};

#pragma once

// The canvas control that transforms single glyphs of a text layer: its
// state, its hit parts and modes, and the hooks through which every drag
// and drawing pass reads and writes glyph values (a sequence control
// overrides them to edit a sequence behaviour's per-glyph values instead).

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Letterloom/TXDiscontinuousSelection.h>

#include <Talvex/Application/QVNotificationManager.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <map>
#include <vector>
#include <memory>
#include <string>

class HKMove3DOSC;
class HKRotate3DOSC;
struct HKTransformFrame;
class QVChannelAngle;
class QVChannelDouble;
class QVChannelPosition;
class QVChannelPosition3D;
class QVChannelQuad;
class QVChannelRotation3D;
class QVChannelScale;
class QVChannelScale3D;
class QVRenderParams;
class QVRenderState;
class TXGlyphOSCObjectDelegate;
class TXGlyphScale3D;
class TXGlyphTransformInfo;
class VxCamera;
class TXTextLayout;
class TXTextObject;
class TXTextStyle;

class TXUI_EXPORT TXGlyphOSC : public HKOnScreenControl, public QVNotificationManager::QVInterfaceObserver {
public:
    /// Hit parts. "Top" is the larger y of the glyph's frame.
    enum Part : std::int32_t {
        kTopLeft = 1,
        kTop = 2,
        kTopRight = 3,
        kRight = 4,
        kBottomRight = 5,
        kBottom = 6,
        kBottomLeft = 7,
        kLeft = 8,
        kRotateZ = 9,
        kMove = 10,
        kOnGlyph = 11,
        kEmptyCanvas = 13,
        kMoveToolBase = 100, // 101–105; 103–105 the X, Y and Z arrows
        kRotateToolBase = 200, // 201–204; 202–204 the X, Y and Z rings
    };
    /// What the handles frame (the scene setting "glyphOSCMode"); in the
    /// four-corner modes the glyph's attribute is the mode less one.
    enum Mode : std::uint32_t { kTransform = 0, kFourCornerFace = 1, kFourCornerOutline = 2, kFourCornerGlow = 3,
                                kFourCornerDropShadow = 4 };
    /// The transform-scope preference.
    enum Scope : unsigned { kLocal = 0, kWorld = 1, kView = 2 };

    static const KWUUID& getClassID();
    /// The shared handle images, Normal, Rollover and Pressed each.
    static const char* const kHandleImageNames[3];
    static const char* const kWarpHandleImageNames[3];
    static const char* const kShearHandleImageNames[3];

    /// Whether a glyph control may be made for channel's object: one
    /// selected node at most in its scene, a text layer that neither
    /// scrolls nor crawls, with glyphs. An object that is no element passes.
    static bool validate(QVChannelBase* channel);

    TXGlyphOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXGlyphOSC() override;

    // --- Hooks --------------------------------------------------------------------------------
    virtual TXTextLayout* getElement() const;
    virtual QVChannelPosition3D* getOffsetChannel(const std::shared_ptr<TXTextStyle>* style);
    virtual QVChannelScale3D* getScaleChannel(const std::shared_ptr<TXTextStyle>* style);
    virtual QVChannelRotation3D* getRotationChannel(const std::shared_ptr<TXTextStyle>* style);
    virtual QVChannelScale* getGlowScaleChannel(const std::shared_ptr<TXTextStyle>* style);
    virtual QVChannelPosition* getGlowOffsetChannel(const std::shared_ptr<TXTextStyle>* style);
    virtual QVChannelScale* getDropShadowScaleChannel(const std::shared_ptr<TXTextStyle>* style);
    virtual QVChannelDouble* getDropShadowDistanceChannel(const std::shared_ptr<TXTextStyle>* style);
    virtual QVChannelAngle* getDropShadowAngleChannel(const std::shared_ptr<TXTextStyle>* style);
    /// 2 the outline's, 3 the glow's, 4 the drop shadow's, else the face's.
    virtual QVChannelQuad* getFourCornerChannel(const std::shared_ptr<TXTextStyle>* style, unsigned attribute);
    virtual void offsetWillChange() {}
    virtual void scaleWillChange() {}
    virtual void rotationWillChange() {}
    virtual void fourCornerWillChange() {}
    virtual void getTransformMatrix(KWMatrix44Tmpl<double>& m, const TXTextObject& glyph,
                                    const QVRenderParams& params, bool withCharScale);
    /// The glyph's transform as the 3D tools read it (TXSequenceOSC.h):
    /// the glyph (shared), the viewer, a copy of state, and no sequence
    /// control. The rotate tool follows its drag through it.
    virtual TXGlyphTransformInfo getGlyphTransformInfo(std::shared_ptr<TXTextObject> glyph,
                                                       const QVRenderState& state);
    /// A copy of state (the glyph and remap are for subclasses).
    virtual std::unique_ptr<QVRenderState> getRenderState(const QVRenderState& state, const TXTextObject* glyph,
                                                          bool remapTime);
    virtual unsigned getTransformScope() const;
    virtual std::uint32_t getOSCMode() const;
    virtual bool useCurrentSequenceValues() const { return true; }
    virtual bool isGlyphOSC() const { return true; }
    virtual bool drawMultipleSelectionBoxes() const { return getOSCMode() == kTransform; }
    virtual bool scaleAffectsOffset() const { return true; }
    virtual bool scaleAffectsLayout() const;
    virtual bool scalePositionByFontSize() const { return false; }
    virtual std::uint32_t getGlyphSelectionSize() const;
    bool isMoving() const { return _moving; }
    void setIsMoving(bool moving) { _moving = moving; }
    void setMActivePart(std::int32_t part) { _mActivePart = part; }
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event&) override { return nullptr; }
    bool postRedisplayOnActivePartChange() override { return true; }
    /// Flag 8 (change done) clears the change-in-progress mark, else flag 4 sets it.
    /// The host delivers the document's notifications here.
    void notify(std::uint32_t flags) override;
    std::string description() const override { return "TXGlyphOSC"; }

    // --- Selection and hit testing ------------------------------------------------------------
    /// The handles and 3D tools first (the kit's pick), else 11 on a glyph
    /// of the layer and 13 on none; 0 without a text layer. Stored as the
    /// active part here and in the 3D scale control.
    std::int32_t hitCheck(const ui::Event& e) override;
    /// The canvas's selection tool starts a box (object is its mouse event):
    /// the selection is emptied, then hit test and press as for a click.
    void initSelectionInOSC(void* object) override;
    /// The box in view pixels (origin and size) becomes the replacing box
    /// selection, in canvas coordinates.
    bool updateSelectionInOSC(void* object, double x, double y, double width, double height) override;
    /// The layer's selection: the start copy, then every glyph the box from
    /// (_startX, _startY) to (_mouseX, _mouseY) hits, added (replace) or
    /// toggled against the start copy.
    void updateSelection(const ui::Event* e);
    /// Selects every glyph of the layer; false without a text layer.
    bool selectAll(void* sender);
    /// Changes nothing: false.
    bool selectNone(void* sender) { return false; }
    /// Starts a box selection as a press on empty canvas does: replacing,
    /// or with toggle against the selection as it is now.
    void beginBoxSelection(bool toggle);

    // --- Start snapshot and scale ---------------------------------------------------------------
    /// Records every selected glyph's start values (splitting style runs so
    /// each selected glyph has a style of its own first). The caller opens
    /// the undo capture before, so that undo also joins the split runs.
    void snapshotState(const ui::Event* e);
    /// Every selected glyph's start scale times the factors, its offset
    /// moved so the pressed handle's fixed point (with Option the pivot)
    /// stays put.
    virtual void scale(const ui::Event* e, std::int32_t part, double sx, double sy, double sz);
    /// The four-corner modes' handle drag on the focused glyph: the pressed
    /// corner handle (1, 3, 5, 7) moves its corner of the mode's four-corner
    /// channel with the pointer on the glyph's plane, an edge handle (2, 4,
    /// 6, 8) shears its edge, by the canvas increment (dx, dy) since the
    /// previous event. In a glyph control the mode's attribute is switched
    /// on first. The part argument is not read: the pressed part decides.
    virtual void warp(const ui::Event* e, std::int32_t part, double dx, double dy);
    TXGlyphOSCObjectDelegate* glyphObjectDelegate() const { return _glyphObjectDelegate.get(); }

    // --- Press, drag and release -----------------------------------------------------------------
    /// A click selects (Command toggles, Shift extends, a plain click on an
    /// unselected glyph selects its cluster; two clicks the word, three the
    /// line); a press on empty canvas starts a box selection.
    void mouseDown(const ui::Event& e) override;
    /// The first step opens the drag's one undo capture and then takes the
    /// start snapshot; every step scales, turns or moves the selected
    /// glyphs of every glyph control the viewer lists.
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Marks the layer dirty and lets the key go on to the canvas.
    bool keyDownOSC(const ui::Event& e) override;
    /// A modifier change during a drag runs the step again.
    bool oscFlagsChanged(const ui::Event& e) override;

    // --- Move and rotation ------------------------------------------------------------------------
    /// Adds the increment to every selected glyph's running offset (in
    /// mode 4 the drop shadow's distance and angle) and writes it.
    virtual void translate(const ui::Event* e, std::int32_t part, double dx, double dy, double dz,
                           const QVRenderState& state);
    /// Every selected glyph's Z rotation becomes its start value plus angle.
    virtual void rotate(const ui::Event* e, double angle);
    /// Turns every selected glyph by the change quaternion c in its own frame,
    /// keeping each angle within half a turn of its old value; a glyph whose
    /// angles would not be numbers is left as it is.
    virtual void updateRotation(const ui::Event* e, const KWQuat<double>& c);
    /// The rotation handle's angle for the pointer (_mouseX, _mouseY) on
    /// glyph, since the drag's start; with Shift snapped to 45° (with
    /// Control the change since the start snaps).
    double rotationHandleAngle(TXTextObject& glyph, bool shift, bool control);
    /// The handle scale factors for the pointer on the current glyph.
    void handleScaleFactors(TXTextObject& glyph, bool option, bool shift, double& sx, double& sy);
    /// The info bar at a press on the pressed part (the corner scale for a
    /// handle, in the transform mode the position for a move arrow and the
    /// rotation for a ring), and the values the drag's readouts start from.
    void showPressReadout(TXTextLayout& layer, const CMTime& t);

    // --- Drawing ----------------------------------------------------------------------------------
    /// The focused glyph's frame with its eight handles (hit parts 1–8 in
    /// the selection pass) and lines, the other selected glyphs' outlines
    /// and the rubber band, in view pixels; a 3D layer shows its 3D scale
    /// control instead of the handles. The handles are the kit's shared
    /// handle images (Round in the transform mode; Frame at the corners and
    /// Distort at the sides in the four-corner modes), kHandleHalfSize
    /// points either side of their points.
    void draw() override;
    void drawBoxSelection();
    static constexpr double kHandleHalfSize = 4.5;
    /// The eight handle points of the last pass, in view pixels (TL, T, TR,
    /// R, BR, B, BL, L), and whether each was in front of the camera.
    const std::vector<KWVector2<double>>& handlePoints() const { return _handlePoints; }
    const std::vector<bool>& handleVisible() const { return _handleVisible; }

    // --- Info bar -----------------------------------------------------------------------------------
    /// Each shows a localised format with its numbers rounded to integers
    /// (rotations in degrees) in the view's info bar, and returns the text.
    virtual std::string updateInfoBarWithPosition(const KWVector3<double>& position, const KWVector3<double>& change);
    virtual std::string updateInfoBarWithRotation(const KWVector3<double>& rotation, const KWVector3<double>& change);
    virtual std::string updateInfoBarWithSideScale(float scale, float change);
    virtual std::string updateInfoBarWithCornerScale(const KWVector2<double>& scale, const KWVector2<double>& change);

    // --- The 3D move and rotate tools ------------------------------------------------------------
    /// Where the tools stand: the focused glyph's pivot on the axes of the
    /// transform scope, in the view; NO without a focused glyph or view.
    bool toolTransformInfo(HKTransformFrame& info);
    /// The press on a 3D tool's part: the move tool's drag direction in
    /// the eye's space by transform scope, or the rotate tool's start on
    /// its sphere; NO (the press goes no further) for the rotate tool
    /// without a focused glyph object.
    bool prepare3DTools(TXTextLayout& layer, const ui::Event& e, const KWVector2<float>& P);
    /// The current glyph of a 3D tool's drag step, with its render state for
    /// the host's state (flattening left out) and its orthonormal transform;
    /// null without a current glyph.
    std::shared_ptr<TXTextObject> currentGlyphToolFrame(TXTextLayout& layer, const QVRenderState& host,
                                                        std::unique_ptr<QVRenderState>& state,
                                                        KWMatrix44Tmpl<double>& transform);
    /// One drag step of the move tool's arrow (parts 103 to 105) from the
    /// canvas point prev to cur, in the layer's space, by transform scope:
    /// local along the glyph's own axis, world along the world's, view the
    /// canvas increment on the axis (nothing when the axis points mostly
    /// along the view).
    KWVector3<double> move3DIncrement(TXTextLayout& layer, const KWVector3<double>& prev,
                                      const KWVector3<double>& cur);
    /// One drag step of the rotate tool (parts 201 to 204) for the event's
    /// pointer: the turn since the previous step in the current glyph's
    /// own frame.
    KWQuat<double> rotate3DChange(TXTextLayout& layer, const ui::Event& e);
    /// The info bar during a 3D tool's drag: the current glyph's offset or
    /// rotation and its change since the press.
    void show3DToolReadout(TXTextLayout& layer, const TXTextObject& g);

    // --- Axes of the 3D tools -----------------------------------------------------------------
    /// a ← Ry × Rx × Rz (the camera's parent turn) × R(camera) × a.
    void getCameraToWorldRotation(KWMatrix44Tmpl<double>& a);
    /// The 3D tools' frame at glyph's pivot for the transform scope.
    void getAxesToWorld(const TXTextObject& glyph, KWMatrix44Tmpl<double>& a, const QVRenderState& state);
    /// o ← o × the local matrix's turn in the axes of the scope.
    void getLocalToAxesOrientation(const KWMatrix44Tmpl<double>& local, KWMatrix44Tmpl<double>& o,
                                   const QVRenderState& state);
    /// The viewer's world-to-view matrix with the pixel aspect compensated.
    KWMatrix44Tmpl<double> getWorldToViewMatrix();

    // --- Near-plane clipping, in the glyph's own space -----------------------------------------
    /// Cuts the closed outline points[0..count) at camera's near plane:
    /// edges gets count edges (start and end each), visible a bit each.
    /// Without a near plane (orthographic) every edge is whole and visible.
    void clipOutline(const TXTextObject& glyph, const VxCamera* camera, const QVRenderState& state,
                     const KWVector2<double>* points, int count, std::vector<KWVector2<double>>& edges,
                     std::vector<bool>& visible);
    /// Whether each point lies in front of camera's near plane.
    void clipPoints(const TXTextObject& glyph, const VxCamera* camera, const QVRenderState& state,
                    const std::vector<KWVector3<double>>& points, std::vector<bool>& visible);

    // --- Axes, anchors and start values -------------------------------------------------------
    /// The unit axis of the active part: X for 103 and 202, Y for 104 and
    /// 203, Z for 105 and 204, else the default axis (1, 1, 1).
    KWVector3<double> getDraggingAxis() const;
    /// The point the active handle scales glyph about: the opposite side of
    /// its start bounds for handles 1–8 (z untouched), the 3D scale
    /// control's anchor on its start box for the scale control's parts;
    /// with fixedAnchor, the glyph's unscaled pivot instead.
    void getAnchor(double* x, double* y, double* z, TXTextObject& glyph, bool fixedAnchor);
    /// The glyph's start values (a missing entry is inserted: identity,
    /// (0, 0, 0), (0, 0, 0), the empty box).
    KWMatrix44Tmpl<double>& startTransformMatrix(const TXTextObject& glyph);
    KWVector3<double>& startPivot(const TXTextObject& glyph);
    KWVector3<double>& startAnchor(const TXTextObject& glyph);
    KWBox<double>& startBox(const TXTextObject& glyph);

    // --- State --------------------------------------------------------------------------------
    bool isChanDelta() const { return _isChanDelta; }
    std::uint64_t currentGlyphOffset() const { return _curGlyphOffset; }
    const TXDiscontinuousSelection& glyphSelectionCopy() const { return _glyphSelection; }
    const std::map<std::uint32_t, KWRect<double>>& startBounds() const { return *_textObjectStartBounds; }
    HKMove3DOSC* moveTool() const { return _pos3Dtool.get(); }
    HKRotate3DOSC* rotateTool() const { return _rot3Dtool.get(); }
    TXGlyphScale3D* scale3D() const { return _scale3D.get(); }
    const KWVector3<double>& draggingAxisDefault() const { return _pAxis; }

protected:
    double _startX = 0, _startY = 0, _mouseX = 0, _mouseY = 0;
    double _startViewX = 0, _startViewY = 0, _mouseViewX = 0, _mouseViewY = 0;
    double _anchorX = 0, _anchorY = 0, _anchorZ = 0, _pivotAnchorX = 0, _pivotAnchorY = 0, _pivotAnchorZ = 0;
    std::unique_ptr<std::map<std::uint32_t, KWMatrix44Tmpl<double>>> _textObjectStartTransformMatrix;
    std::unique_ptr<std::map<std::uint32_t, KWVector3<double>>> _startAnchor;
    std::unique_ptr<std::map<std::uint32_t, KWVector3<double>>> _startPivotAnchor;
    std::unique_ptr<std::map<std::uint32_t, KWRect<double>>> _textObjectStartBounds;
    std::unique_ptr<std::map<std::uint32_t, KWBox<double>>> _textObjectStartBox;
    std::unique_ptr<std::map<std::uint32_t, KWVector3<double>>> _startScale, _startRotation, _startOffset;
    double _startScaleX = 1, _startScaleY = 1;
    double _startRotX = 0, _startRotY = 0, _startRotZ = 0;
    double _startPivotX = 0, _startPivotY = 0, _startPivotZ = 0;
    std::unique_ptr<KWRect<double>> _startBounds;
    std::unique_ptr<KWMatrix44Tmpl<double>> _thisTextObjectStartTransformMatrix;
    double _draggingRotZ = 0;
    bool _moving = false;
    bool _rotating = false;
    bool _boxSelect = false;
    bool _toggleBoxSelect = false;
    TXDiscontinuousSelection _glyphSelection;
    std::uint64_t _focusedGlyphSelection = 0;
    bool _cmdKeyDown = false, _shiftKeyDown = false, _altKeyDown = false;
    bool _isChanDelta = false;
    bool _mouseIsDown = false;
    std::uint64_t _curGlyphOffset = 0;
    std::int32_t _mActivePart = 0;
    bool _capturingModifiedChannels = false;
    std::unique_ptr<TXGlyphOSCObjectDelegate> _glyphObjectDelegate;
    std::unique_ptr<HKMove3DOSC> _pos3Dtool;
    std::unique_ptr<HKRotate3DOSC> _rot3Dtool;
    std::shared_ptr<TXGlyphScale3D> _scale3D;
    KWVector3<double> _pAxis{1, 1, 1};
    KWVector3<double> _OSCStartRot{0, 0, 0}, _OSCStartTrans{0, 0, 0};
    KWVector2<double> _OSCStartScale{0, 0};
    bool _firstDrag = true;
    std::vector<KWVector2<double>> _handlePoints;
    std::vector<bool> _handleVisible;
    /// Set while the hit test looks for a handle under a 3D tool's part.
    bool _pickingWithoutTools = false;

private:
    bool _observing = false;
};

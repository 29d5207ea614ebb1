#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>

#include <memory>

class QVElement;
class QVGroup;
class QVRenderState;
class QVRotoshape;
class QVScene;
class QVTransformNode;

/// The base of the tools that draw a new shape or mask by dragging a box in
/// the canvas. The first drag creates the shape (styled from the shape
/// preferences and placed in time), the drag keeps a four-corner box between
/// the anchor and the pointer (Shift: an aspect-true box; Option: from the
/// centre), and the release asks the subclass for the geometry
/// (createShape) and puts the shape into the scene as one undo step.
///
/// The scene's animate (record) flag is off from the first drag to the end
/// of the drawing, so that nothing the drawing sets becomes a keyframe; it
/// comes back on every path that ends a drawing, committed or not.
class QV_EXPORT QVShapeTool : public QVTool {
public:
    /// The editing control of free shapes ("On Screen Control Rotoshape").
    static const KWUUID kShapeOSCClassID;
    /// The edit tool and its transform control, made current by Escape.
    static const KWUUID kEditToolID;
    static const KWUUID kTransformOSCClassID;
    /// The factories of new shapes and of layers made on the fly.
    static const KWUUID kShapeFactoryID;
    static const KWUUID kLayerFactoryID;
    /// The root channel's flag that hides a shape from the lists while it
    /// is drawn.
    static constexpr std::uint64_t kHiddenWhileDrawing = 2;

    QVShapeTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVShapeTool() override;

    KWUUID getClassID() const override;
    std::string getDefaultCursor() override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool keyDownOSC(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event& e) override;
    /// Commits a drawing in progress (without creating a layer), then
    /// forgets the document.
    void endWithDocument(QVDocument* document) override;

    /// A new shape from the shape factory, named with getName, with the next
    /// object identifier; null when none can be made.
    virtual QVRotoshape* createSceneNode();
    /// A new layer named by "Layer Name" for a scene without an active
    /// layer; null when none can be made.
    virtual QVGroup* createLayer();
    /// Builds the shape's geometry from the four corners at t (nothing here).
    virtual void createShape(const CMTime& t);
    /// Puts the drawn shape into the scene as one undo step.
    virtual void addToScene(QVScene* scene);
    /// Whether the drawn shape keeps the look it has (a preset's) instead of
    /// taking the fill and outline preferences when it is added.
    virtual bool keepsDrawnLook() const { return false; }
    /// Whether the points of a shape drawn in the scene are kept in the
    /// shape's own space (the shape control's, under the shape's layer)
    /// rather than as canvas points: such a path is taken back to the canvas
    /// before it is fixed through the camera.
    virtual bool drawsInShapeSpace() const { return false; }
    /// The first selected element in scene order that is neither a mask nor
    /// locked, or null.
    static QVElement* getSelectedElement(QVScene* scene);
    /// In local space, projects the canvas point (x, y) onto the target (the
    /// selected element for masks, else the active layer); NO without a
    /// target or when the projection fails. Outside local space: YES,
    /// unchanged.
    virtual bool projectPoint(const ui::Event& e, double& x, double& y);
    /// YES when there is a selected element and the point projects onto it.
    bool testPoint(const ui::Event& e, double x, double y);
    /// Sets local space and projects the four corners onto the target.
    void projectShape(const ui::Event& e);
    /// In local space, loads the world-to-view matrix into GL's model-view
    /// and multiplies the target's transform at the state into it (the
    /// identity without a target), so that a box kept in the target's local
    /// coordinates draws in place. Nothing outside local space.
    virtual void setViewMatrix(const KWMatrix44Tmpl<double>& worldToView, QVRenderState* state);
    /// The view delegate's world-to-view matrix (the identity without one).
    KWMatrix44Tmpl<double> worldToViewMatrix() const;
    virtual bool showEditToolOnCompletion() { return false; }
    /// The editing control of the tool's shapes.
    virtual KWUUID getOSCClassID() const { return kShapeOSCClassID; }

    // The drawing's state (for the subclasses' drawing and for tests).
    QVRotoshape* getRotoshape() const { return _roto; }
    bool isDrawing() const;
    bool isMask() const { return _isMask; }
    bool isLocalSpace() const { return _localSpace; }
    const KWString& undoString() const { return _pUndoString; }
    KWVector2<double> topLeft() const { return _topLeft; }
    KWVector2<double> topRight() const { return _topRight; }
    KWVector2<double> bottomLeft() const { return _bottomLeft; }
    KWVector2<double> bottomRight() const { return _bottomRight; }

    /// The box step of a drag (after the corner's projection): Shift gives
    /// |dy| = |dx| × aspect (the sign of dy kept), an empty extent grows by
    /// one, and Option puts the reference at the box's centre. Corners come
    /// back as (top-left, bottom-right), the top-left on the reference side.
    static void constrainBox(const KWVector2<double>& reference, KWVector2<double> corner, double aspect, bool shift,
                             bool fromCentre, KWVector2<double>& topLeft, KWVector2<double>& bottomRight);

protected:
    QVScene* scene() const;
    /// The object local-space points are projected on: the selected element
    /// for masks, else the scene's active layer.
    QVTransformNode* projectionTarget() const;
    /// Saves and clears the scene's animate flag.
    void suspendAnimateFlag();
    /// Gives the scene its animate flag back.
    void restoreAnimateFlag();
    /// The still-duration and drop-time preferences' range, within the
    /// scene's, as the shape's time extent and offset.
    void placeInTime(QVRotoshape& shape);
    /// The fill and outline from the preferences at the start of a drawing.
    void styleNewShape(QVRotoshape& shape);
    /// The drawing-completed flag of the shape being drawn.
    bool drawingCompleted() const;
    /// Drops a shape that is in no scene and ends the drawing without one.
    void discardDrawing();
    /// A shape drawn inside a group is replaced by a copy from its factory
    /// (behaviours and effects with it), which the drawing then owns until
    /// the scene takes it; the drawn shape leaves the scene. Nothing for a
    /// shape outside a group; false when no copy could be made (the drawn
    /// shape stays, to be added itself).
    bool replaceByCopyUnderGroup();
    /// The own space of a shape in the scene into film space, as the canvas
    /// shows it at the host's time: the shape's transform with every
    /// parent's (read through an object delegate aimed at the shape, as the
    /// shape control reads it), then the view's world-to-film matrix. NO for
    /// a shape the scene does not hold.
    bool shapeToFilm(QVRotoshape& shape, KWMatrix44Tmpl<double>& m);
    /// Rewrites the path of shape at t, whose points (vertices and tangent
    /// ends) are in a space that toFilm takes into film space, as the canvas
    /// points less the shape's recentring translation: the points
    /// QVRotoshape::applyMask projects onto the shape through a camera.
    static void pathToFilm(QVRotoshape& shape, const KWMatrix44Tmpl<double>& toFilm, const CMTime& t);
    /// Loads `worldToView` × `objectToWorld` into GL's model-view matrix.
    static void loadViewMatrix(const KWMatrix44Tmpl<double>& worldToView, const KWMatrix44Tmpl<double>& objectToWorld);
    /// The shape's pixel aspect ratio (1 without a shape or ratio).
    double shapePixelAspect() const;
    /// The canvas point of the event ((0, 0) without a host).
    KWVector2<double> filmPoint(const ui::Event& e) const;
    /// Records the press point.
    void notePress(const ui::Event& e);
    /// The drawing's start: the press point when there was a press, else
    /// the event's point.
    KWVector2<double> startPoint(const ui::Event& e) const;
    /// Sets the four corners from the anchor side and the pointer side.
    void setCorners(const KWVector2<double>& topLeft, const KWVector2<double>& bottomRight);
    /// The viewer's current tool, held while a method of this tool may
    /// switch tools (the switch releases the current tool).
    std::shared_ptr<QVTool> keepAlive() const;
    /// Makes the tool's class current again for the new shape (kept alive
    /// across the switch).
    void makeCurrentAgainFor(QVRotoshape* shape);
    /// Makes the edit tool current with channel and the control class.
    void switchToEditTool(QVChannelBase* channel, const KWUUID& oscClass);

    // The box-drawing mask tools: the mask starts on the selected element
    // (curve type, pixel aspect, blend mode, feather and colour from the
    // mask preferences), lands first in its mask list and hands over to the
    // edit tool with the tool's editing control.
    void maskMouseDown(const ui::Event& e);
    void maskMouseDragged(const ui::Event& e, std::int32_t curveType);
    void maskMouseUp(const ui::Event& e);
    void addMaskToScene(QVScene* scene);
    /// The scene's current object, when it is an element, outlined in white
    /// through the view's world-to-view matrix: the element a mask tool
    /// draws onto.
    void drawCurrentElementOutline();

    QVRotoshape* _roto = nullptr;
    /// Holds the shape being drawn while no scene owns it.
    std::unique_ptr<QVRotoshape> _owned;
    KWString _pUndoString;
    bool _isMask = false;
    bool _animateFlag = false;
    bool _animateSaved = false;
    bool _localSpace = false;
    int _hitActivePart = 0;
    KWVector2<double> _startPos;
    /// Where the button went down: the box starts there, not at the first
    /// drag event, which a window may deliver well away from the press.
    KWVector2<double> _pressPos;
    bool _pressed = false;
    KWVector2<double> _originalMousePos;
    KWVector2<double> _currentMousePos;
    bool _drawFromCenter = false;
    bool _moving = false;
    KWVector2<double> _topLeft;
    KWVector2<double> _topRight;
    KWVector2<double> _bottomLeft;
    KWVector2<double> _bottomRight;
};

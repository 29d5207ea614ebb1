#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class HKHostDelegate;
class HKViewDelegate;
class QVBehavior;
class QVChannelFolder;
class QVChannelGradientPositioned;
class QVChannelPosition3D;
class QVLibraryPresetsMap;
class QVChannelRef;
class QVElement;
class QVScene;
class QVTransformNode;
class VxCamera;
namespace Rasterine {
class PerThreadContextSentry;
}
namespace ui {
struct Event;
class Menu;
class MenuItem;
class Responder;
} // namespace ui

/// Property bits of getProperties.
enum : std::uint32_t {
    kHKPropertyLocked = 0x1,
    kHKPropertyMask = 0x2,
    kHKPropertyCropped = 0x4,
    kHKPropertyFourCornerPinned = 0x10,
    kHKPropertyIsViewersCamera = 0x20,
    kHKPropertyCurvedShape = 0x40,
    kHKPropertyParentSelected = 0x80,
    kHKPropertyFourCornerShown = 0x100,
    kHKPropertyNoParent = 0x200,
    kHKPropertyTextLayer = 0x400,
    kHKPropertyCropHidden = 0x1000,
    kHKPropertyFlattenedGroup = 0x2000,
};

/// The object delegate of every tool, control and overlay: the object its
/// channel belongs to, read and changed for the control.
///
/// The delegate never keeps the object: it keeps the scene and the object's
/// identifier, and every call finds the object again, so that an object
/// deleted meanwhile simply answers neutrally (zero vectors, NO, null, the
/// empty rectangle) and ignores setters. Reads and writes happen at the
/// host's current time (the all-zero time without a host). Overlays get a
/// delegate without channel.
class QV_EXPORT QVOSCObjectDelegate : public HKObjectDelegate {
public:
    QVOSCObjectDelegate(QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view);
    ~QVOSCObjectDelegate() override;

    // ---- life cycle ----
    void setHostDelegate(HKHostDelegate* host, HKViewDelegate* view);
    /// Re-targets the delegate: the channel's root object (when it has one)
    /// becomes the edited object. Null clears it.
    void setChannel(QVChannelBase* channel);
    /// Takes the scene node from the channel's owning object instead.
    void useAssociatedNode(bool on) { _useAssociatedNode = on; }
    HKHostDelegate* hostDelegate() const { return _delegate; }
    HKViewDelegate* viewDelegate() const { return _viewDelegate; }

    // ---- object access ----
    /// The host's time (all zero without a host).
    CMTime getTime() const;
    /// A copy of the host's render state at the current time (a default one
    /// without a host).
    QVRenderState getState() const;
    QVObjectManipulator* getObjectManipulator() override;
    QVObjectManipulator* getObjectFromId(std::uint32_t objectID);
    QVSceneNode* getSceneNode() override;
    QVChannelBase* getChannel() override;
    /// The edited object as an element, or none.
    QVElement* getElement();
    /// The scene node when it is a transform node.
    QVTransformNode* getTransformNode();
    QVChannelFolder* getSceneChannelRoot();
    QVScene* getScene() const { return _scene; }
    std::uint32_t getObjectID() const { return _objectID; }
    /// A channel of the edited object is about to go: the transform node is
    /// told (QVSceneNode::willDeleteChannel), so that its behaviours let go of
    /// it; nothing when the scene node is not a transform node.
    void willDeleteChannel(QVChannelBase* channel);
    QVChannelPosition3D* getPositionChannel();
    /// The delegate's channel when it is a 3D position itself.
    QVChannelPosition3D* getPositionChannelBH();
    std::uint32_t getProperties();
    /// The view delegate's camera, or none.
    const VxCamera* getCamera() const;

    // ---- transform values (the transform node's, at the current time) ----
    KWVector3<double> getPosition();
    KWVector3<double> getRotation();
    KWVector3<double> getPivot();
    KWVector3<double> getScale();
    KWVector2<double> getShear();
    // These do nothing inside a 360 group.
    void setPosition(const KWVector3<double>& p);
    void offsetPosition(const KWVector3<double>& d);
    void offsetPositionFromScale(const KWVector3<double>& d);
    void setRotation(const KWVector3<double>& r);
    void setRotationZ(double z);
    void setScale(const KWVector3<double>& s);
    void setPivot(const KWVector3<double>& p);
    // These do not test for a 360 group.
    void offsetPosition(const KWVector3<double>& d, const CMTime& time);
    void setShear(const KWVector2<double>& s);

    // ---- four-corner pin, crop, roundness ----
    KWVector2<double> getFourCornerBottomLeft();
    KWVector2<double> getFourCornerBottomRight();
    KWVector2<double> getFourCornerTopLeft();
    KWVector2<double> getFourCornerTopRight();
    void setFourCornerBottomLeft(const KWVector2<double>& p);
    void setFourCornerBottomRight(const KWVector2<double>& p);
    void setFourCornerTopLeft(const KWVector2<double>& p);
    void setFourCornerTopRight(const KWVector2<double>& p);
    void enableDistort(bool on);
    void getCropL(double* left, double* right, double* bottom, double* top);
    void setCropL(double left, double right, double bottom, double top);
    void enableCrop(bool on);
    // One crop, no animation type: the pan-and-zoom answers.
    int getCropType() const { return 0; }
    int getCropKeyframeCount() const { return 1; }
    int getKenBurnsInterpolationType() const { return 0; }
    bool cropDisplaysNameForType(int) const { return false; }
    /// The one crop, whatever type and keyframe are asked for.
    void getCropKeyframeForType(int /*type*/, int /*keyframe*/, double* left, double* right, double* bottom,
                                double* top)
    {
        getCropL(left, right, bottom, top);
    }
    void setCropKeyframeForType(int /*type*/, int /*keyframe*/, double left, double right, double bottom,
                                double top)
    {
        setCropL(left, right, bottom, top);
    }
    // Pan-and-zoom types, camera angles and percentage samples: elements
    // have none, so these change nothing.
    void setCropType(int) {}
    void setKenBurnsInterpolationType(int) {}
    void getMultiCamAngle(int*) const {}
    void setMultiCamAngle(int) {}
    void convertXYZSamplesPercentageToPixelValuesXYZSamplesIfRequired(std::vector<double>*, std::vector<double>*,
                                                  std::vector<double>*) const
    {
    }
    void convertPixelValuesToXYZSamplesPercentageXYZSamplesIfRequired(std::vector<double>*, std::vector<double>*,
                                                  std::vector<double>*) const
    {
    }
    void getBorderSizeX(double* x, double* y);
    double getRoundness();
    /// Stores the value truncated toward zero.
    void setRoundness(double roundness);

    // ---- channel visibility ----
    bool transformChannelsVisible();
    unsigned scaleChannelsVisible();
    /// 0 when the folder is hidden, else bits 0x1 X, 0x2 Y, 0x4 Z.
    unsigned rotationChannelsVisible();
    unsigned translationChannelsVisible();

    // ---- fixed answers ----
    bool showRotationOSC() const { return true; }
    bool showSideScaleOSC() const { return true; }
    bool handleBGTranslates() const { return false; }
    bool isPathParametric() const { return true; }
    bool shouldDrawMotionPath() const { return true; }
    /// A control's context-menu choice: nothing to do for the objects here.
    void didSelectContextMenuItem() {}
    /// A transform a control is about to give the object, offered first as
    /// a change of its motion path: true when the path took it (the control
    /// then writes nothing). Objects here have no such path: false, and
    /// nothing changes.
    virtual bool updateMotionPath(const KWVector3<double>& position, const KWVector3<double>& rotation,
                                  const KWVector3<double>& scale, const KWVector3<double>& pivot)
    {
        (void)position, (void)rotation, (void)scale, (void)pivot;
        return false;
    }

    // ---- plug-in options ----
    /// The effects plug-in's flip of its points (a plug-in filter or
    /// generator being edited), else false.
    bool shouldFlip();
    /// The effects plug-in's absolute points, else false.
    bool absolutePoints();
    /// The edited effect applies in screen space, else (no effect) false.
    bool applyingFilterInScreenSpace();

    /// The parameter folder of an image generator, else none.
    QVChannelFolder* generatorRoot();
    /// Edits need no lock of their own: both do nothing.
    void acquireWriteLock() {}
    void releaseWriteLock() {}

    // ---- edit bookkeeping ----
    void dirty();
    /// One undo entry under name (kind 0), or for an object about to be
    /// deleted (kind 2).
    void addToUndo(const KWString& name);
    void addToUndoWillDelete(const KWString& name);
    /// The locking group of a shape or text element.
    void lock();
    void unlock();

    // ---- coordinate spaces (QVOSCObjectDelegateSpaces.cpp) ----
    void getLocalToWorld(KWMatrix44Tmpl<double>& m);
    void getLocalToWorld(KWMatrix44Tmpl<double>& m, const CMTime& time);
    void getLocalToWorldWithFlattening(KWMatrix44Tmpl<double>& m, bool flatten);
    void getLocalToWorldWithFourCornerTransform(KWMatrix44Tmpl<double>& m, bool fourCorner);
    void getLocalToWorldWithFlattening(KWMatrix44Tmpl<double>& m, bool flatten, bool cameraTransform);
    void getLocalToParent(KWMatrix44Tmpl<double>& m, bool flatten);
    void getParentToWorld(KWMatrix44Tmpl<double>& m);
    void getParentToWorld(KWMatrix44Tmpl<double>& m, const CMTime& time);
    void getWorldToLocal(KWMatrix44Tmpl<double>& m);
    void getWorldToLocal(KWMatrix44Tmpl<double>& m, const CMTime& time);
    void getWorldToParent(KWMatrix44Tmpl<double>& m);
    void getWorldToParent(KWMatrix44Tmpl<double>& m, const CMTime& time);
    void getWorldToParentWithFlattening(KWMatrix44Tmpl<double>& m, bool flatten);
    void getParentToLocal(KWMatrix44Tmpl<double>& m);
    /// The factors before and after the one a handle of partKind edits, so
    /// that post · X · pre is the world transform: kind 3 shear, 5 scale,
    /// 6 rotation, 7 position; any other kind the identity before and the
    /// whole local-to-world after.
    void getPreTransform(int partKind, KWMatrix44Tmpl<double>& m);
    void getPostTransform(int partKind, KWMatrix44Tmpl<double>& m);
    /// The element's matrix from the given values, with the pixel aspect
    /// ratios (and the parent's transform unless onlyObj).
    void getTransformMatrix(KWMatrix44Tmpl<double>& m, double tx, double ty, double tz, double rx, double ry,
                            double rz, double sx, double sy, double sz, double shx, double shy, double px,
                            double py, double pz, bool onlyObj);
    void getInvTransformMatrix(KWMatrix44Tmpl<double>& m, double tx, double ty, double tz, double rx, double ry,
                               double rz, double sx, double sy, double sz, double shx, double shy, double px,
                               double py, double pz, bool onlyObj);
    /// "QVPreferenceManager::TransformScope": 0 own axes, 1 world, 2 view.
    int workingSpace() const;
    /// Left-applies the view camera's rotation into the world: its own
    /// rotation, then the rotation of its parent transform (Ry·Rx·Rz).
    void _getCameraToWorldRotation(KWMatrix44Tmpl<double>& m) const;
    void getLocalToOsc(KWMatrix44Tmpl<double>& m, bool flatten);
    /// The control's orientation into the world, about the anchor point's
    /// world position, with an extra rotation (world and view spaces).
    void getOscToWorld(KWMatrix44Tmpl<double>& m, const KWQuat<double>& extraRotation);
    /// Projects a film point into the space of kind: 8 the parent element,
    /// 3 the plane z = 0 under the shear handle's post-transform (through the
    /// view's ray), any other the node itself. NO leaves p unchanged.
    bool projectPoint(KWVector3<double>& p, int kind);
    /// Every point attempted; YES only when all succeed (YES for none).
    bool projectPoints(std::vector<KWVector3<double>>& points, int kind);
    bool projectPointToObject(double* x, double* y, double* z);
    bool projectPointToObject(double* x, double* y, double* z, KWMatrix44Tmpl<double>* transform);
    KWRay3<double> computeRay(const KWVector3<double>& point, bool flatten);
    KWVector3<double> calcDragFrom(const KWVector3<double>& from, const KWVector3<double>& to);
    void clipOutline(const KWVector2<double>* points, int n, KWVector2<double>* edges, std::vector<bool>& visible);
    /// An element's bounds; a plug-in filter's (its input image's when the
    /// plug-in works on the input's points); a behaviour's or other effect's
    /// element's.
    KWRect<double> getBounds();
    /// An element's original bounds; a plug-in filter's as getBounds.
    KWRect<double> getOriginalBounds();
    KWRect<double> getSceneBounds();
    KWBox<double> getLocalVolume();
    /// A plug-in filter's as getBounds, else the original bounds.
    KWRect<double> getInputBounds();
    /// The x and y range of the element's snap lines for the view's camera;
    /// (0, 0, −1, −1) without any; nothing written without an element.
    void calculateSnapBounds(double* x1, double* y1, double* x2, double* y2);
    /// Exactly four corners: top-left, top-right, bottom-right, bottom-left.
    void getCorners(std::vector<KWVector2<double>>& corners, bool withFourCorner);
    bool getTransformedBounds(KWRect<double>& r) const;
    /// The element's own space into the view's eye space (the view's
    /// world-to-eye after the local-to-world); unchanged without a node or view.
    void getLocalToEye(KWMatrix44Tmpl<double>& m);
    /// One visibility bit per object-space point, clipped against the view's
    /// camera (all NO without a node).
    void clipPoints(const std::vector<KWVector3<double>>& points, std::vector<bool>& visible);
    /// The element's corners in document space (top-left, top-right,
    /// bottom-right, bottom-left); NO without an element or corners.
    bool getTransformedCorner1(KWVector2<double>& c1, KWVector2<double>& c2, KWVector2<double>& c3,
                               KWVector2<double>& c4);
    double getPixelAspectRatio();

    // ---- menus, commands, cameras, paths (QVOSCObjectDelegateCommands.cpp) ----
    /// The context menu of a position handle: one "Track" item aimed at
    /// target's command "menuAddTrack:", or none unless the channel is an
    /// object root, activePart > 0 and numPositions >= activePart.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e, int activePart, int numPositions,
                                           ui::Responder* target);
    /// The menu's Track item: a match-move position behaviour added to
    /// position, in one undo step ("Undo Drop") of the position's node, then
    /// selected with the inspector's behaviours shown. The behaviour, or
    /// none when it cannot be made.
    QVBehavior* menuAddTrack(void* sender, QVChannelPosition3D* position);
    /// A light's, camera's or group's own geometry (filled or as lines)
    /// through the view's world-to-view matrix.
    void drawGeometry(bool filled);
    /// The scene's selection deleted as one undo step ("Undo Delete Scene Object").
    void deleteSelectedObjects();
    /// The edited object deletes itself, as one undo step ("Undo Delete
    /// Scene Object") that brings it back.
    void deleteObject();
    /// The current tool gets the press with the edited element.
    void passMouseDownAndObjectToToolWithEvent(const ui::Event& e);
    bool isIsolatedNode();
    /// The node is the scene camera the canvas looks through.
    bool objectIsViewersCamera();
    /// The element is a group holding the camera the canvas looks through.
    bool objectContainsCamera();
    /// NO without a transform node; a camera becomes the view's camera.
    bool switchViewToSelectedCamera();
    /// NO only when every behaviour acting on the position is an align-to.
    bool shouldDrawAnimationPath();
    bool positionHasActiveBehaviors(QVChannelPosition3D* position);
    bool positionHasMotionPathBehavior(QVChannelBase* channel);
    bool shouldDrawGradientOSC();
    bool hasCustomGradientChannels();
    void findCustomGradientChannels(std::vector<QVChannelRef>& channels);

    // ---- gradient presets ----
    /// Empties menu and fills it with the library's gradient presets (a
    /// submenu per folder); each preset item loads that preset into
    /// gradient once the menu has closed.
    void buildGradientPresetMenu(ui::Menu& menu, QVChannelGradientPositioned* gradient);
    /// One item per entry of presets, in name order, state off, each
    /// carrying the entry and the gradient; folders become submenus filled
    /// the same way, presets send "_presetLoadNotify:" to presetTarget().
    void _buildPreset(const std::shared_ptr<QVLibraryPresetsMap>& presets, ui::Menu& menu,
                      QVChannelGradientPositioned* gradient);
    /// Loads the item's preset on the main loop's next pass.
    void _presetLoadNotify(ui::MenuItem* item);
    /// Drops the item's preset on its gradient through the drag manager,
    /// as one undo step ("Undo Load Preset"); nothing when the library
    /// cannot read it, the gradient has gone or the drop is refused.
    void _doDelayedPresetLoad(ui::MenuItem* item);
    /// The responder the preset items are aimed at.
    ui::Responder& presetTarget();

    // ---- context sentries ----
    /// The shared GL context made current on this thread until the sentry
    /// goes; null when no context can be made current.
    static Rasterine::PerThreadContextSentry* createContextSentry();
    static void destroyContextSentry(Rasterine::PerThreadContextSentry* sentry);

    // ---- drawing ----
    /// Draws element's outline as the viewer camera sees it, in view pixels
    /// through viewTransformation (world to view): nothing in the picking
    /// pass; the bounds' corners clipped against the camera, transformed,
    /// rounded to whole pixels and drawn as canvas lines in color (none: the
    /// default line colour).
    void drawElementOutline(QVElement* element, const QVRenderState& state,
                            const KWMatrix44Tmpl<double>& viewTransformation, const std::optional<QVOSCColor>& color);
    /// The same as seen by camera (the viewer's own form passes its camera).
    static void drawElementOutline(const VxCamera* camera, QVElement* element, const QVRenderState& state,
                                   const KWMatrix44Tmpl<double>& viewTransformation,
                                   const std::optional<QVOSCColor>& color);
    /// The same for the delegate's own element, with the view delegate's
    /// world-to-view matrix and the host's render state.
    void drawElementOutline(float red, float green, float blue);

private:
    /// A plug-in filter's bounds into r; NO when the object is none.
    bool getFilterBounds(KWRect<double>& r);
    /// Whether setters of the node are ignored (it lies in a 360 group).
    bool in360(QVTransformNode* node) const;
    QVElement* fourCornerElement();

    HKViewDelegate* _viewDelegate = nullptr;
    HKHostDelegate* _delegate = nullptr;
    QVScene* _scene = nullptr;
    std::uint32_t _objectID = 0;
    std::unique_ptr<QVChannelRef> _channelRef;
    bool _useAssociatedNode = false;

    /// What a preset item carries: the entry (kept alive with its map)
    /// and the gradient, found again by its object's identifier.
    struct GradientPresetChoice;
    std::vector<std::shared_ptr<GradientPresetChoice>> _presetChoices;
    std::unique_ptr<ui::Responder> _presetTarget;
    /// Let go with the delegate: a load still waiting finds it gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

/*
 * Gives on-screen controls one place to read, edit and outline the object that owns a channel.
 * setChannel breaks the channel down into a reference, an object ID and a scene, and later calls
 * find the object again from these, so no object pointer is kept. The scene node, transform node
 * and element are then reached by casts, and a failed cast makes getters return null or zero and
 * setters do nothing. Values are mostly read and written at the host's current time. Outlines are
 * projected to view pixels here and passed to the canvas line helpers.
 */
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLockingElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKOnScreenControl.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Responder.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// The text layer's factory.
const KWUUID kTextLayerFactory{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};

// Either flag alone is enough to hide a channel.
constexpr std::uint64_t kInvisible = kQVChannelFlagHidden | kQVChannelFlagHiddenForNow;

// Looks at the channel's own flags only, so callers that care about a parent must test the parent
// as well.
bool visible(const QVChannelBase& channel) { return (channel.getFlags() & kInvisible) == 0; }

} // namespace

QVOSCObjectDelegate::QVOSCObjectDelegate(QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view)
    : _viewDelegate(view), _delegate(host)
{
    setChannel(channel);
}

QVOSCObjectDelegate::~QVOSCObjectDelegate() = default;

void QVOSCObjectDelegate::setHostDelegate(HKHostDelegate* host, HKViewDelegate* view)
{
    _delegate = host;
    _viewDelegate = view;
}

// Everything is cleared first, so a null channel or a root without a manipulator cannot leave the
// previous object's ID or scene behind.
void QVOSCObjectDelegate::setChannel(QVChannelBase* channel)
{
    _objectID = 0;
    _scene = nullptr;
    _channelRef.reset();
    if (!channel)
        return;
    QVChannelObjectRootBase* root = channel->getChannelRoot();
    // The reference is built relative to the channel's root, which lets getChannel resolve it
    // later against the object's root channel.
    _channelRef = std::make_unique<QVChannelRef>(channel, root);
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    if (!object)
        return;
    _objectID = object->getObjectID();
    // If this cast gives null, the stored ID is of no use, since objects are looked up through the
    // scene.
    _scene = dynamic_cast<QVScene*>(object->getScene());
}

CMTime QVOSCObjectDelegate::getTime() const
{
    if (_delegate)
        return _delegate->getTime();
    // With no host the flags are zero as well, which marks the CMTime as invalid. It is not equal
    // to kCMTimeZero, which is a valid time.
    CMTime zero;
    zero.value = 0;
    zero.timescale = 0;
    zero.flags = 0;
    zero.epoch = 0;
    return zero;
}

// Returns a copy whose time is replaced by getTime(), so callers can alter it without affecting
// the host's state.
QVRenderState QVOSCObjectDelegate::getState() const
{
    QVRenderState state;
    if (_delegate)
        if (QVRenderState* host = _delegate->renderState())
            state = *host;
    state.setTime(getTime());
    return state;
}

QVObjectManipulator* QVOSCObjectDelegate::getObjectManipulator() { return getObjectFromId(_objectID); }

// ID 0 stands for no object. The lookup is repeated on each call rather than cached.
QVObjectManipulator* QVOSCObjectDelegate::getObjectFromId(std::uint32_t objectID)
{
    return (_scene && objectID != 0) ? _scene->getObject(objectID) : nullptr;
}

// Needs both the stored reference and a live object; if either is gone the channel is null.
QVChannelBase* QVOSCObjectDelegate::getChannel()
{
    QVObjectManipulator* object = getObjectManipulator();
    if (!_channelRef || !object)
        return nullptr;
    return _channelRef->getChannel(object->getRootChannel());
}

QVSceneNode* QVOSCObjectDelegate::getSceneNode()
{
    QVObjectManipulator* object = getObjectManipulator();
    if (!object)
        return nullptr;
    // In this mode the node comes from whatever owns the resolved channel. The delegate's object
    // is used only if the channel does not resolve.
    if (_useAssociatedNode) {
        QVChannelBase* channel = getChannel();
        QVObjectManipulator* owner = channel ? channel->getObjectManipulator() : object;
        return owner ? owner->getSceneNode() : nullptr;
    }
    // _scene needs no test here, because an object can only have been found through it.
    if (dynamic_cast<QVSceneNode*>(object))
        return _scene->getNode(_objectID);
    // A behaviour or a filter edits its scene node.
    return object->getSceneNode();
}

// Only objects built on the shared plug-in base can ask for flipped points; for others the answer
// is false. absolutePoints works the same way.
bool QVOSCObjectDelegate::shouldFlip()
{
    const auto* plugin = dynamic_cast<const QVExtendaSharedBase*>(getObjectManipulator());
    return plugin && plugin->getParameterHandler().shouldFlipPoints();
}

bool QVOSCObjectDelegate::absolutePoints()
{
    const auto* plugin = dynamic_cast<const QVExtendaSharedBase*>(getObjectManipulator());
    return plugin && plugin->getParameterHandler().useAbsolutePoints();
}

bool QVOSCObjectDelegate::applyingFilterInScreenSpace()
{
    auto* effect = dynamic_cast<QVEffect*>(getObjectManipulator());
    return effect && effect->areEffectsAppliedInScreenSpace();
}

// Casts the object itself, whereas getTransformNode casts its scene node. For an object that is
// not an element but belongs to one, such as a filter, the transform calls can still work while
// the crop, corner and outline calls do nothing.
QVElement* QVOSCObjectDelegate::getElement() { return dynamic_cast<QVElement*>(getObjectManipulator()); }

QVTransformNode* QVOSCObjectDelegate::getTransformNode() { return dynamic_cast<QVTransformNode*>(getSceneNode()); }

QVChannelFolder* QVOSCObjectDelegate::getSceneChannelRoot() { return _scene ? _scene->getRootChannel() : nullptr; }

void QVOSCObjectDelegate::willDeleteChannel(QVChannelBase* channel)
{
    if (QVTransformNode* node = getTransformNode())
        node->willDeleteChannel(channel);
}

QVChannelPosition3D* QVOSCObjectDelegate::getPositionChannel()
{
    QVTransformNode* node = getTransformNode();
    return node ? &node->getPositionChannel() : nullptr;
}

// Casts the channel being edited, while getPositionChannel returns the position of the scene node.
// It is null when the edited channel is of another type.
QVChannelPosition3D* QVOSCObjectDelegate::getPositionChannelBH()
{
    return dynamic_cast<QVChannelPosition3D*>(getChannel());
}

// Only a QVGLViewer supplies a camera; with another view delegate, or none, the result is null.
const VxCamera* QVOSCObjectDelegate::getCamera() const
{
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    return viewer ? viewer->getCamera() : nullptr;
}

// Collects independent bits from the object, its scene node and its element. Each of the three may
// be missing, and its bits then stay clear.
std::uint32_t QVOSCObjectDelegate::getProperties()
{
    std::uint32_t bits = 0;
    QVObjectManipulator* object = getObjectManipulator();
    QVSceneNode* node = getSceneNode();
    QVElement* element = getElement();
    if (object && object->isLocked(true))
        bits |= kHKPropertyLocked;
    if (node && node->isMask())
        bits |= kHKPropertyMask;
    if (element) {
        if (element->isCropped())
            bits |= kHKPropertyCropped;
        if (element->isFourCornerPinned())
            bits |= kHKPropertyFourCornerPinned;
        // The two channel tests have opposite senses: this bit is set when the corner channel is
        // not hidden, the next when the crop channel is. Only the permanent hidden flag counts
        // here, not the temporary one that visible() also checks.
        if (!element->getFourCornerChannel().testFlag(kQVChannelFlagHidden))
            bits |= kHKPropertyFourCornerShown;
        if (element->getCropChannel().testFlag(kQVChannelFlagHidden))
            bits |= kHKPropertyCropHidden;
        if (element->isAnyParentSelected())
            bits |= kHKPropertyParentSelected;
        if (auto* shape = dynamic_cast<QVRotoshape*>(element)) {
            // The mode is read at time zero, so a change over time does not affect the bit. Modes
            // 4 and 5 are the ones not reported as curved.
            const std::int32_t mode = shape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero);
            if (mode != 4 && mode != 5)
                bits |= kHKPropertyCurvedShape;
        }
        if (auto* group = dynamic_cast<QVGroup*>(element); group && group->getDimensionType() == 2)
            bits |= kHKPropertyFlattenedGroup;
    }
    if (node) {
        // The node is matched to the viewer's camera by ID. A camera that is not a scene camera
        // fails the cast and leaves the bit clear.
        if (auto* camera = dynamic_cast<const QVSceneCamera*>(getCamera());
            camera && camera->getNodeID() == node->getObjectID())
            bits |= kHKPropertyIsViewersCamera;
        if (!node->getParent())
            bits |= kHKPropertyNoParent;
        if (QVFactoryBase* base = node->getFactoryBase(); base && base->getFactory() &&
                                                           base->getFactory()->isKindOfClass(kTextLayerFactory))
            bits |= kHKPropertyTextLayer;
    }
    return bits;
}

// ---- transform values ----

KWVector3<double> QVOSCObjectDelegate::getPosition()
{
    // Without a transform node the result is the zero vector, which a caller cannot tell from a
    // real position at the origin.
    KWVector3<double> v(0, 0, 0);
    if (QVTransformNode* node = getTransformNode())
        node->getTranslation(&v, getTime());
    return v;
}

KWVector3<double> QVOSCObjectDelegate::getRotation()
{
    KWVector3<double> v(0, 0, 0);
    if (QVTransformNode* node = getTransformNode())
        node->getRotation(&v, getTime());
    return v;
}

KWVector3<double> QVOSCObjectDelegate::getPivot()
{
    KWVector3<double> v(0, 0, 0);
    if (QVTransformNode* node = getTransformNode())
        node->getPivot(&v, getTime());
    return v;
}

KWVector3<double> QVOSCObjectDelegate::getScale()
{
    // The fallback is a scale of 0, not 1, so a caller that divides by the scale must allow for
    // it.
    KWVector3<double> v(0, 0, 0);
    if (QVTransformNode* node = getTransformNode()) {
        QVRenderState state = getState();
        // Set on the copy from getState(), so behaviours are ignored for this read alone.
        state.setIgnoreBehaviors(true);
        node->getScale(v, state, false);
    }
    return v;
}

KWVector2<double> QVOSCObjectDelegate::getShear()
{
    KWVector2<double> v(0, 0);
    if (QVTransformNode* node = getTransformNode())
        node->getShear(&v.x, &v.y, getTime());
    return v;
}

// The node must not be null; callers test it first in the same condition.
bool QVOSCObjectDelegate::in360(QVTransformNode* node) const { return node->isDescendantOf360Group(); }

// A node inside a 360 group is left as it is, and the caller gets no sign that the edit was
// dropped.
void QVOSCObjectDelegate::setPosition(const KWVector3<double>& p)
{
    if (QVTransformNode* node = getTransformNode(); node && !in360(node))
        node->setTranslation(p.x, p.y, p.z, getTime());
}

void QVOSCObjectDelegate::offsetPosition(const KWVector3<double>& d)
{
    if (QVTransformNode* node = getTransformNode(); node && !in360(node))
        node->offsetTranslation(d.x, d.y, d.z, getTime(), true);
}

void QVOSCObjectDelegate::offsetPositionFromScale(const KWVector3<double>& d)
{
    QVTransformNode* node = getTransformNode();
    if (!node || in360(node))
        return;
    // With scale keyframes present, the translation keyframes are set from them first, so the
    // offset that follows is applied to a translation that already has them.
    if (node->hasScaleKeyframes())
        node->setTranslationKeyframesFromScale();
    node->offsetTranslation(d.x, d.y, d.z, getTime(), true);
}

// Works at the time the caller gives instead of the host's.
void QVOSCObjectDelegate::offsetPosition(const KWVector3<double>& d, const CMTime& time)
{
    if (QVTransformNode* node = getTransformNode())
        node->offsetTranslation(d.x, d.y, d.z, time, true);
}

void QVOSCObjectDelegate::setRotation(const KWVector3<double>& r)
{
    // The values are what the user sees: the behaviours' share is taken off.
    if (QVTransformNode* node = getTransformNode(); node && !in360(node))
        node->getRotationChannel().setValueOffsetByBehaviors(getTime(), r.x, r.y, r.z);
}

// Writes the Z channel alone, so the X and Y channels receive no new value.
void QVOSCObjectDelegate::setRotationZ(double z)
{
    if (QVTransformNode* node = getTransformNode(); node && !in360(node))
        node->getRotationChannel().getZ().setValueOffsetByBehaviors(getTime(), z);
}

// As with rotation, the caller passes the value as seen on the canvas, and the behaviours' share
// is taken off before it is stored.
void QVOSCObjectDelegate::setScale(const KWVector3<double>& s)
{
    if (QVTransformNode* node = getTransformNode(); node && !in360(node))
        node->getScaleChannel().setValueOffsetByBehaviors(getTime(), s.x, s.y, s.z);
}

void QVOSCObjectDelegate::setPivot(const KWVector3<double>& p)
{
    if (QVTransformNode* node = getTransformNode(); node && !in360(node))
        node->getAnchorPointChannel().setValueOffsetByBehaviors(getTime(), p.x, p.y, p.z);
}

void QVOSCObjectDelegate::setShear(const KWVector2<double>& s)
{
    if (QVTransformNode* node = getTransformNode())
        node->setShear(s.x, s.y, getTime());
}

// ---- four-corner pin, crop, roundness ----

QVElement* QVOSCObjectDelegate::fourCornerElement() { return getElement(); }

namespace {

// Gives (0, 0) when there is no element, so the corner getters need no test of their own.
KWVector2<double> corner(QVElement* element, std::uint32_t index, const CMTime& t)
{
    KWVector2<double> v(0, 0);
    if (element)
        element->getFourCornerChannel().getCorner(index, t, v.x, v.y);
    return v;
}

void setCorner(QVElement* element, std::uint32_t index, const CMTime& t, const KWVector2<double>& p)
{
    if (element)
        element->getFourCornerChannel().getCorner(index).setPosition(t, p.x, p.y, false);
}

} // namespace

// The corner accessors from here on differ only in the corner index, and they read or write at the
// host's time.
KWVector2<double> QVOSCObjectDelegate::getFourCornerBottomLeft()
{
    return corner(fourCornerElement(), QVChannelQuad::kBottomLeft, getTime());
}
KWVector2<double> QVOSCObjectDelegate::getFourCornerBottomRight()
{
    return corner(fourCornerElement(), QVChannelQuad::kBottomRight, getTime());
}
KWVector2<double> QVOSCObjectDelegate::getFourCornerTopLeft()
{
    return corner(fourCornerElement(), QVChannelQuad::kTopLeft, getTime());
}
KWVector2<double> QVOSCObjectDelegate::getFourCornerTopRight()
{
    return corner(fourCornerElement(), QVChannelQuad::kTopRight, getTime());
}
void QVOSCObjectDelegate::setFourCornerBottomLeft(const KWVector2<double>& p)
{
    setCorner(fourCornerElement(), QVChannelQuad::kBottomLeft, getTime(), p);
}
void QVOSCObjectDelegate::setFourCornerBottomRight(const KWVector2<double>& p)
{
    setCorner(fourCornerElement(), QVChannelQuad::kBottomRight, getTime(), p);
}
void QVOSCObjectDelegate::setFourCornerTopLeft(const KWVector2<double>& p)
{
    setCorner(fourCornerElement(), QVChannelQuad::kTopLeft, getTime(), p);
}
void QVOSCObjectDelegate::setFourCornerTopRight(const KWVector2<double>& p)
{
    setCorner(fourCornerElement(), QVChannelQuad::kTopRight, getTime(), p);
}

void QVOSCObjectDelegate::enableDistort(bool on)
{
    if (QVElement* element = getElement())
        element->setFourCorner(on);
}

// Without an element the four outputs are not written, so the caller should set them beforehand.
// getBorderSizeX follows the same rule.
void QVOSCObjectDelegate::getCropL(double* left, double* right, double* bottom, double* top)
{
    if (QVElement* element = getElement())
        element->getCrop(getState(), left, right, bottom, top);
}

// Writes all four sides together, so to move one side the caller must pass the current values of
// the other three.
void QVOSCObjectDelegate::setCropL(double left, double right, double bottom, double top)
{
    if (QVElement* element = getElement())
        element->getCropChannel().setValue(getTime(), left, right, bottom, top);
}

void QVOSCObjectDelegate::enableCrop(bool on)
{
    if (QVElement* element = getElement())
        element->setCrop(on);
}

void QVOSCObjectDelegate::getBorderSizeX(double* x, double* y)
{
    if (QVElement* element = getElement())
        element->getBorderSize(getState(), x, y);
}

// Zero can mean that the object is not a shape, that its shape has no roundness channel, or that
// the roundness really is 0.
double QVOSCObjectDelegate::getRoundness()
{
    auto* shape = dynamic_cast<QVRotoshape*>(getElement());
    QVChannelUint32* roundness = shape ? shape->getShape().getRoundnessChannel() : nullptr;
    return roundness ? roundness->getValueAsDouble(getTime()) : 0.0;
}

void QVOSCObjectDelegate::setRoundness(double value)
{
    auto* shape = dynamic_cast<QVRotoshape*>(getElement());
    QVChannelUint32* roundness = shape ? shape->getShape().getRoundnessChannel() : nullptr;
    // The channel holds an unsigned whole number, so the fraction is dropped and negatives are
    // raised to zero: 7.9 is stored as 7 and -2.5 as 0.
    if (roundness)
        roundness->setValue(getTime(), std::max(0.0, std::trunc(value)));
}

// ---- channel visibility ----

bool QVOSCObjectDelegate::transformChannelsVisible()
{
    QVTransformNode* node = getTransformNode();
    return node && visible(node->getTransformFolder());
}

// A plain 1 or 0 for the scale as a whole, unlike the rotation and translation versions, which
// return one bit per axis.
unsigned QVOSCObjectDelegate::scaleChannelsVisible()
{
    QVTransformNode* node = getTransformNode();
    return (node && visible(node->getScaleChannel())) ? 1u : 0u;
}

unsigned QVOSCObjectDelegate::rotationChannelsVisible()
{
    QVTransformNode* node = getTransformNode();
    // A hidden rotation channel gives 0 whatever the flags of its axes.
    if (!node || !visible(node->getRotationChannel()))
        return 0;
    QVChannelRotation3D& r = node->getRotationChannel();
    // X is bit 1, Y is 2 and Z is 4, so visible X and Z with a hidden Y give 5.
    return (visible(r.getX()) ? 1u : 0u) | (visible(r.getY()) ? 2u : 0u) | (visible(r.getZ()) ? 4u : 0u);
}

unsigned QVOSCObjectDelegate::translationChannelsVisible()
{
    QVTransformNode* node = getTransformNode();
    if (!node || !visible(node->getPositionChannel()))
        return 0;
    QVChannelPosition3D& p = node->getPositionChannel();
    return (visible(p.getX()) ? 1u : 0u) | (visible(p.getY()) ? 2u : 0u) | (visible(p.getZ()) ? 4u : 0u);
}

// ---- edit bookkeeping ----

void QVOSCObjectDelegate::dirty()
{
    if (QVElement* element = getElement())
        element->dirty();
}

// Differs from addToUndoWillDelete only in the second argument, 0 here and 2 there.
void QVOSCObjectDelegate::addToUndo(const KWString& name)
{
    if (QVObjectManipulator* object = getObjectManipulator())
        object->addToUndo(name, 0);
}

void QVOSCObjectDelegate::addToUndoWillDelete(const KWString& name)
{
    if (QVObjectManipulator* object = getObjectManipulator())
        object->addToUndo(name, 2);
}

// Takes the mutex only when the object is a locking element, and each call must be matched by
// unlock(). The element is looked up again on both calls, so the delegate's channel must not be
// changed in between, or unlock() would reach a different mutex.
void QVOSCObjectDelegate::lock()
{
    if (auto* element = dynamic_cast<QVLockingElement*>(getElement()))
        element->getGroupMutex().lock();
}

void QVOSCObjectDelegate::unlock()
{
    if (auto* element = dynamic_cast<QVLockingElement*>(getElement()))
        element->getGroupMutex().unlock();
}

// ---- drawing ----

void QVOSCObjectDelegate::drawElementOutline(QVElement* element, const QVRenderState& state,
                                             const KWMatrix44Tmpl<double>& viewTransformation,
                                             const std::optional<QVOSCColor>& color)
{
    drawElementOutline(getCamera(), element, state, viewTransformation, color);
}

void QVOSCObjectDelegate::drawElementOutline(const VxCamera* camera, QVElement* element, const QVRenderState& state,
                                             const KWMatrix44Tmpl<double>& viewTransformation,
                                             const std::optional<QVOSCColor>& color)
{
    // Nothing is drawn during a selection pass, so the outline takes no part in picking.
    if (!element || HKIsSelecting())
        return;
    KWMatrix44Tmpl<double> t;
    element->getTransformMatrix(&t, state);
    // The element's transform applies first and the view's second, which takes points from element
    // space straight to the view.
    const KWMatrix44Tmpl<double> m = viewTransformation * t;
    KWRect<double> bounds(0, 0, -1, -1);
    element->getBounds(&bounds, state);
    const double x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    // The corners run round the rectangle, so edge i joins corner i to corner (i + 1) % 4. For
    // bounds at the origin, 100 wide and 50 high, they are (0, 50), (100, 50), (100, 0) and (0,
    // 0).
    const KWVector2<double> corners[4] = {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
    KWVector2<double> segments[8];
    std::vector<bool> visibleCorners(4, true);
    // Receives two end points for each of the four edges, hence eight entries: edge i is read back
    // from entries 2i and 2i + 1.
    element->clipOutline(camera, state, corners, 4, segments, visibleCorners);
    // Corners lie in the plane z = 0, so the matrix's third column drops out, and its third row is
    // skipped because no depth is needed. The divide by ww handles perspective: a row sum of 201
    // with ww = 2 gives 100.5, which rounds to 101.
    auto map = [&](const KWVector2<double>& p) {
        const double ww = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 3);
        const double vx = (m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3)) / ww;
        const double vy = (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3)) / ww;
        return KWVector2<double>(QVOSCRoundToPixel(vx), QVOSCRoundToPixel(vy));
    };
    std::vector<QVOSCSegment> lines;
    // An edge is kept if at least one of its ends is visible. The modulo joins the last corner
    // back to the first.
    for (int i = 0; i < 4; ++i)
        if (visibleCorners[static_cast<std::size_t>(i)] || visibleCorners[static_cast<std::size_t>((i + 1) % 4)])
            lines.emplace_back(map(segments[2 * i]), map(segments[2 * i + 1]));
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    // The end points are already in view pixels, so the current modelview matrix must not be
    // applied to them a second time.
    gl.loadIdentity();
    QVGLOSCLines(lines, color);
    // popMatrix acts on the stack of the current matrix mode, so modelview is selected again to be
    // sure that the matrix pushed above is the one restored.
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
}

void QVOSCObjectDelegate::drawElementOutline(float red, float green, float blue)
{
    // Draws the delegate's own element with the host's state and the view's matrix, and so needs
    // both delegates and a render state. The colour is made fully opaque.
    QVElement* element = getElement();
    // An enabled effect that draws its own frame asks for no bounds.
    if (!element || !element->shouldDrawBounds() || !_delegate || !_delegate->renderState() || !_viewDelegate)
        return;
    KWMatrix44Tmpl<double> w;
    _viewDelegate->getWorldToView(w);
    drawElementOutline(element, getState(), w, QVOSCColor{red, green, blue, 1.0f});
}

/*
 * Places and turns an object so that a chosen point on it meets a chosen point on a source object.
 * Curve nodes on the three position and three rotation channels of the owner ask solveNode for
 * values, passing an index from 0 to 5 that picks the component. Each answer is the incoming value
 * blended towards the aligned one by a mix factor that depends on the transition and the time.
 * Three matrices are cached by time and shared between those calls; the group mutex guards them
 * and dirty() invalidates them. The remaining code creates and finds the channels, adapts the
 * menus to the kind of object, and reports evaluation and lock dependencies.
 */
#include <Talvex/Behaviors/QVAlignToBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Vantrix/VxGeometryUtil.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMath.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <paramlink/QVCurveNodeParam.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr double kAlignAngleTolerance = 1e-7;
constexpr double kAlignPi = 3.14159265358979323846;

// Gives exact 0 and ±1 within the tolerance of a quarter or half turn, where the library functions
// leave a residue (cos(π/2) is about 6e-17) that would leak into matrix entries. Angles are in
// radians, and the snapping covers -3π/2 to 3π/2; beyond that, 2π for example, the library results
// are used.
void alignCosSin(double angle, double& c, double& s)
{
    auto near = [](double a, double b) { return std::fabs(a - b) <= kAlignAngleTolerance; };
    if (near(angle, kAlignPi / 2) || near(angle, -3 * kAlignPi / 2)) {
        c = 0;
        s = 1;
    } else if (near(angle, -kAlignPi / 2) || near(angle, 3 * kAlignPi / 2)) {
        c = 0;
        s = -1;
    } else if (near(angle, kAlignPi) || near(angle, -kAlignPi)) {
        c = -1;
        s = 0;
    } else {
        c = std::cos(angle);
        s = std::sin(angle);
    }
}

// rows i, j ← (c·row_i + si·row_j, c·row_j + sj·row_i) with the old rows.
void alignMixRows(KWMatrix44Tmpl<double>& m, int i, int j, double c, double si, double sj)
{
    for (int col = 0; col < 4; ++col) {
        // Both old values are saved first, because the second assignment still needs row i as it
        // was before the first.
        const double ri = m(i, col);
        const double rj = m(j, col);
        m(i, col) = c * ri + si * rj;
        m(j, col) = c * rj + sj * ri;
    }
}

/// The text layer's class (the text framework's), reached by identifier.
constexpr KWUUID kAlignToTextLayerClassID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};

} // namespace

// ---- Tables ---------------------------------------------------------------------------------------

QVAlignToBehavior::AlignmentPoint QVAlignToBehavior::alignmentPoint(int tag)
{
    // A case that sets one coordinate leaves the other at the struct's default, and a tag with no
    // case and outside 14 to 28, such as 0 or 29 to 33, yields the default point.
    AlignmentPoint p;
    switch (tag) {
    case 2: p.x = 0; break;
    case 3: p.x = 1; break;
    case 4: p.y = 1; break;
    case 5: p.y = 0; break;
    case 7: p.x = 0; p.y = 1; break;
    case 8: p.x = 1; p.y = 1; break;
    case 9: p.x = 0; p.y = 0; break;
    case 10: p.x = 1; p.y = 0; break;
    case 12: p.custom = true; break;
    case 34: p.pivot = true; break;
    default:
        // Tags 14 to 28 form five groups of three: the group picks the bounds type and y, the
        // place within the group gives x as 0, 0.5 or 1. Tag 21 is 7 past the start, so group 2
        // and place 1: x 0.5, y 1, bounds type 0.
        if (tag >= 14 && tag <= 28) {
            static const int boundsTypes[5] = {1, 1, 0, 0, 2};
            static const double ys[5] = {0, 1, 1, 0, 1};
            const int group = (tag - 14) / 3;
            p.x = 0.5 * ((tag - 14) % 3);
            p.y = ys[group];
            p.boundsType = boundsTypes[group];
        }
        break;
    }
    return p;
}

int QVAlignToBehavior::getBoundsType(int tag) { return alignmentPoint(tag).boundsType; }

// Strings and tags pair by position, so these lists must keep step with the strings that
// updateAlignmentChannel assembles. Kind 1 is for text objects, kind 2 for cameras and lights, and
// other values get the general list. Tag 12, the custom point, comes last because its string is
// appended last.
std::vector<std::int32_t> QVAlignToBehavior::alignmentTags(int kind)
{
    switch (kind) {
    case 1:
        return {0, 34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 29, 30, 31, 32, 33, 13, 12};
    case 2:
        return {0};
    default:
        return {0, 34, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    }
}

// Returns how far the target has moved to its aligned state, 0 being untouched and 1 fully
// aligned. It is static and works from its arguments alone; computeMixFactor supplies them from
// the channels.
double QVAlignToBehavior::mixFactor(int transition, const CMTime& t, const CMTime& start, const CMTime& duration,
                                    const CMTime& frame, double endOffset, double custom)
{
    // One frame is taken off so that the last visible frame, not the end of the extent, reaches 1;
    // End Offset takes off further frames. With 60 frames and an offset of 9 the span is 50
    // frames, so frame 50 counted from the start is the first to be fully aligned.
    const double span = CMTimeGetSeconds(duration) - CMTimeGetSeconds(frame) - CMTimeGetSeconds(frame) * endOffset;
    // A span of 0 or less (End Offset at or beyond the duration) has no
    // transition left to run: the target is aligned at once.
    double u = span > 0 ? (CMTimeGetSeconds(t) - CMTimeGetSeconds(start)) / span : 1.0;
    // An invalid time gives NaN seconds, which std::clamp would let through, so this test has to
    // come before the clamp.
    if (!std::isfinite(u))
        u = 1.0;
    u = std::clamp(u, 0.0, 1.0);
    // The two easing amounts for transitions 2 to 6, indexed by transition - 2; transition 4
    // therefore uses {0.5, 0.5}.
    static const double pairs[5][2] = {{0.5, 0}, {0, 0.5}, {0.5, 0.5}, {1, 0}, {0, 1}};
    switch (transition) {
    case 0:
    case 7:
        return 1.0;
    case 1:
        return u;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    {
        // Starting from u means the result is linear progress if the easing call writes nothing.
        double eased = u;
        KWMath::easeInOut(u, pairs[transition - 2][0], pairs[transition - 2][1], 0.0, 1.0, &eased, nullptr);
        return eased;
    }
    // The custom factor is handed back as it stands, independent of time and without the clamp
    // applied to u.
    case 8:
        return custom;
    default:
        return 1.0;
    }
}

// Multiplies m from the left by the Z, then the X, then the Y rotation, giving Ry·Rx·Rz·m for
// column vectors. The order has to agree with the one getSourceRotation asks for when it splits a
// matrix into angles. With rz = π/2, row 0 becomes minus the old row 1 and row 1 the old row 0, so
// (1, 0, 0) goes to (0, 1, 0). An angle of 0 is skipped and leaves the rows exact.
void QVAlignToBehavior::rotateRows(KWMatrix44Tmpl<double>& m, double rx, double ry, double rz)
{
    double c = 0, s = 0;
    if (rz != 0) {
        alignCosSin(rz, c, s);
        alignMixRows(m, 0, 1, c, -s, s);
    }
    if (rx != 0) {
        alignCosSin(rx, c, s);
        alignMixRows(m, 1, 2, c, -s, s);
    }
    if (ry != 0) {
        alignCosSin(ry, c, s);
        alignMixRows(m, 0, 2, c, s, -s);
    }
}

// ---- Construction -----------------------------------------------------------------------------------

QVAlignToBehavior::QVAlignToBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
    buildChannels();
}

QVAlignToBehavior::QVAlignToBehavior(const QVAlignToBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags), QVLocking(source)
{
    // The base copy carries the channel tree, so the pointers are looked up in the new object's
    // own root instead of being taken from the source. A missing _source is treated as the whole
    // set being absent. The cached matrices are not named in the initialiser list and so are not
    // copied.
    bindChannels();
    if (!_source)
        buildChannels();
}

QVAlignToBehavior::~QVAlignToBehavior() = default;

QVAlignToBehavior& QVAlignToBehavior::operator=(const QVBehavior& other)
{
    // The dynamic type decides: another align behaviour goes to the typed overload, which also
    // copies the channels, while any other behaviour copies just the base part.
    if (auto* align = dynamic_cast<const QVAlignToBehavior*>(&other))
        return *this = *align;
    QVChannelBehavior::operator=(other);
    return *this;
}

QVAlignToBehavior& QVAlignToBehavior::operator=(const QVAlignToBehavior& other)
{
    if (this == &other)
        return *this;
    QVChannelBehavior::operator=(static_cast<const QVBehavior&>(other));
    // The two arrays are matched by index, so a new channel must be added at the same place in
    // both. The entries of both objects are dereferenced or passed on without a check, so the
    // channels must already have been built or bound.
    QVChannelBase* mine[] = {_source, _targetAlignment, _customTarget, _sourceAlignment, _customSource, _sourceOffset,
                             _frameAlignment, _sourceFrame, _transition, _customMix, _endOffset, _ignoreBehaviors};
    const QVChannelBase* theirs[] = {other._source, other._targetAlignment, other._customTarget,
                                     other._sourceAlignment, other._customSource, other._sourceOffset,
                                     other._frameAlignment, other._sourceFrame, other._transition,
                                     other._customMix, other._endOffset, other._ignoreBehaviors};
    for (std::size_t i = 0; i < std::size(mine); ++i)
        mine[i]->assign(theirs[i]);
    return *this;
}

// Creates the channels under the root with the IDs that bindChannels later looks up. A new channel
// therefore needs an entry here, in bindChannels and in the assignment arrays.
void QVAlignToBehavior::buildChannels()
{
    QVChannelFolder* root = getRootChannel();
    _source = new QVChanTransformNodeRef(QVLocalizedString("Align To Behavior Source"), root, kSourceID, 0);
    // The solution reads the source on render threads: a new source waits
    // for the running renders.
    _source->setWaitOnLink(true);
    _targetAlignment = new QVChannelEnum(0, QVLocalizedString("Align To Behavior Alignment Enum"),
                                         QVLocalizedString("Align To Behavior Target Alignment"), root,
                                         kTargetAlignmentID, 0);
    _targetAlignment->setTags(alignmentTags(0));
    _customTarget = new QVChannelPositionPercent(QVLocalizedString("Align To Behavior Custom Target Alignment"),
                                                 root, kCustomTargetAlignmentID, 0);
    _customTarget->setShowsMotionPath(false);
    _sourceAlignment = new QVChannelEnum(0, QVLocalizedString("Align To Behavior Alignment Enum"),
                                         QVLocalizedString("Align To Behavior Source Alignment"), root,
                                         kSourceAlignmentID, 0);
    _sourceAlignment->setTags(alignmentTags(0));
    _customSource = new QVChannelPositionPercent(QVLocalizedString("Align To Behavior Custom Source Alignment"),
                                                 root, kCustomSourceAlignmentID, 0);
    _customSource->setShowsMotionPath(false);
    _sourceOffset = new QVChannelPosition3D(QVLocalizedString("Align To Behavior Source Offset"), root,
                                            kSourceOffsetID, 0);
    _sourceOffset->setShowsMotionPath(false);
    // Z is hidden because the solution uses only the X and Y of this offset.
    _sourceOffset->getZ().setFlag(kQVChannelFlagHidden);
    _sourceOffset->resetFlag(kQVChannelFlagInHUD);
    _sourceOffset->getX().resetFlag(kQVChannelFlagInHUD);
    _sourceOffset->getY().resetFlag(kQVChannelFlagInHUD);
    _sourceOffset->getZ().resetFlag(kQVChannelFlagInHUD);
    _frameAlignment = new QVChannelEnum(0, QVLocalizedString("Align To Behavior Frame Alignment Enum"),
                                        QVLocalizedString("Align To Behavior Frame Alignment"), root,
                                        kFrameAlignmentID, 0);
    _sourceFrame = new QVChannelPercent(0.0, QVLocalizedString("Align To Behavior Source Frame"), root,
                                        kSourceFrameID, 0);
    // getSourceFrame reads this value at time zero, so keyframes would have no effect.
    _sourceFrame->setKeyframable(false);
    _transition = new QVChannelEnum(0, QVLocalizedString("Align To Behavior Transition Enum"),
                                    QVLocalizedString("Align To Behavior Transition"), root, kTransitionID, 0);
    _customMix = new QVChannelPercent(0.0, QVLocalizedString("Align To Behavior Custom Mix Factor"), root,
                                      kCustomMixFactorID, 0);
    // Counted in frames: mixFactor multiplies it by the frame duration. It too is read at time
    // zero, hence not keyframable.
    _endOffset = new QVChannelUint32(0u, QVLocalizedString("Align To Behavior End Offset"), root, kEndOffsetID, 0);
    _endOffset->setMin(0);
    _endOffset->setSliderMax(100);
    _endOffset->setKeyframable(false);
    _ignoreBehaviors = new QVChannelBool(false, QVLocalizedString("Align To Behavior Ignore Behaviors"), root,
                                         kIgnoreBehaviorsID, 0);
}

// Finds the channels by ID in an existing tree. A pointer ends up null when the ID is absent or
// the channel has another type.
void QVAlignToBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _source = dynamic_cast<QVChanTransformNodeRef*>(root->getChildWithID(kSourceID));
    _targetAlignment = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kTargetAlignmentID));
    _customTarget = dynamic_cast<QVChannelPositionPercent*>(root->getChildWithID(kCustomTargetAlignmentID));
    _sourceAlignment = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSourceAlignmentID));
    _customSource = dynamic_cast<QVChannelPositionPercent*>(root->getChildWithID(kCustomSourceAlignmentID));
    _sourceOffset = dynamic_cast<QVChannelPosition3D*>(root->getChildWithID(kSourceOffsetID));
    _frameAlignment = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kFrameAlignmentID));
    _sourceFrame = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kSourceFrameID));
    _transition = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kTransitionID));
    _customMix = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kCustomMixFactorID));
    _endOffset = dynamic_cast<QVChannelUint32*>(root->getChildWithID(kEndOffsetID));
    _ignoreBehaviors = dynamic_cast<QVChannelBool*>(root->getChildWithID(kIgnoreBehaviorsID));
}

// ---- Behaviour hooks --------------------------------------------------------------------------------

void QVAlignToBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    setupCurveNodes();
    updateAlignmentChannel(_targetAlignment, node);
}

// Attaches one curve node to each position and rotation component. The indices are a contract with
// solveNode, which treats 0 to 2 as position and 3 to 5 as rotation. An owner that is not a
// transform node gets none.
void QVAlignToBehavior::setupCurveNodes()
{
    auto* node = dynamic_cast<QVTransformNode*>(getOwner());
    if (!node)
        return;
    QVChannelPosition3D& position = node->getPositionChannel();
    QVChannelRotation3D& rotation = node->getRotationChannel();
    setupCurveNodeForChannel(&position.getX(), 0);
    setupCurveNodeForChannel(&position.getY(), 1);
    setupCurveNodeForChannel(&position.getZ(), 2);
    setupCurveNodeForChannel(&rotation.getX(), 3);
    setupCurveNodeForChannel(&rotation.getY(), 4);
    setupCurveNodeForChannel(&rotation.getZ(), 5);
}

void QVAlignToBehavior::setupCurveNodeForChannel(QVChannel* channel, unsigned index)
{
    if (!channel)
        return;
    auto* node = new QVSingleChanCurveNode(this, channel, index);
    channel->appendCurveProcessingNode(node);
    didAddCurveNode(node);
    // solveNode takes its conversion from local to global time from the front of this affected
    // list.
    addAffectedChannel(channel);
}

// The menus depend on what the source and the owner are, so both are set again here, once
// initialisation has run in the base class. Without a source its menu keeps the strings it has.
void QVAlignToBehavior::finishInitializing()
{
    QVChannelBehavior::finishInitializing();
    if (QVSceneNode* source = getSourceObject())
        updateAlignmentChannel(_sourceAlignment, source);
    updateAlignmentChannel(_targetAlignment, getOwner());
}

void QVAlignToBehavior::notify(unsigned int flags)
{
    QVChannelBehavior::notify(flags);
    QVScene* scene = getOwnerScene();
    if (!scene)
        return;
    // Flag 0x10 refreshes the source menu unconditionally; 0x4 and 0x8 do so only if the source
    // channel was among those modified.
    bool refreshSource = (flags & 0x10) != 0;
    if (flags & (0x4 | 0x8)) {
        QVDocument* document = scene->getDocument();
        QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
        if (manager && manager->wasChannelModified(_source)) {
            // The source is part of the lock graph built by getLockDependencies, so a different
            // source makes the old graph out of date.
            scene->computeLockDependencies();
            refreshSource = true;
        }
    }
    if (refreshSource) {
        if (QVSceneNode* source = getSourceObject())
            updateAlignmentChannel(_sourceAlignment, source);
    }
}

// Cameras and lights cannot be moved by this behaviour, but they can serve as its source;
// updateAlignmentChannel has a reduced menu for them.
bool QVAlignToBehavior::canAddToSceneNode(QVSceneNode* node)
{
    return QVChannelBehavior::canAddToSceneNode(node) && !dynamic_cast<QVCamera*>(node) &&
           !dynamic_cast<QVLight*>(node);
}

void QVAlignToBehavior::getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                              QVConstChannelList& channels) const
{
    QVChannelBehavior::getEvalDepChansForRef(ref, object, channels);
    if (!object)
        return;
    // The bounds of a group, and with them its alignment point, change when a member moves. The
    // members' transforms are therefore added as dependencies, so that such a move leads to a new
    // evaluation.
    if (auto* group = dynamic_cast<QVGroup*>(const_cast<QVObjectManipulator*>(object)->getSceneNode()))
        addMemberTransformFolders(*group, channels);
}

// Walks nested groups as well. A member that is itself a group contributes its own transform
// folder, if it has one, and then those of its members.
void QVAlignToBehavior::addMemberTransformFolders(QVGroup& group, QVConstChannelList& channels)
{
    const std::uint32_t count = group.numberOfMembers();
    for (std::uint32_t i = 0; i < count; ++i) {
        QVObjectManipulator* member = group.getMemberAtIndex(i);
        QVSceneNode* node = member ? member->getSceneNode() : nullptr;
        if (auto* transform = dynamic_cast<QVTransformNode*>(node))
            channels.push_back(&transform->getTransformFolder());
        if (auto* inner = dynamic_cast<QVGroup*>(node))
            addMemberTransformFolders(*inner, channels);
    }
}

bool QVAlignToBehavior::canChanRefBeSetTo(const QVChanObjectManipRef* ref, const QVObjectManipulator* object) const
{
    if (!QVChannelBehavior::canChanRefBeSetTo(ref, object))
        return false;
    const auto* target = dynamic_cast<const QVTransformNode*>(getOwner());
    const auto* candidate = dynamic_cast<const QVTransformNode*>(object);
    // An object below the target moves along with it, so following such a source would make the
    // target chase its own result.
    return target && candidate && !candidate->isDescendantOf(target);
}

void QVAlignToBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    QVChannelBehavior::willRemoveSceneNodeFromScene(scene);
    getGroupMutex().removeFromLockingGroup();
}

// The caches are compared by time alone and cannot notice that a transform, a source or a setting
// has changed at the same time value. Clearing the flags under the lock keeps a solve on another
// thread from using a half-invalidated set.
void QVAlignToBehavior::dirty()
{
    QVChannelBehavior::dirty();
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    _sourceToWorld.valid = false;
    _targetTransform.valid = false;
    _sourceRotation.valid = false;
}

// These are the four channels whose values updateHiddenFlags reads to decide which other channels
// are shown, so the two must be changed together.
bool QVAlignToBehavior::isRebuildUIChannel(const QVChannelBase* channel) const
{
    return channel == _frameAlignment || channel == _targetAlignment || channel == _sourceAlignment ||
           channel == _transition;
}

void QVAlignToBehavior::updateHiddenFlags(const std::vector<QVAlignToBehavior*>& shown)
{
    for (QVAlignToBehavior* b : shown) {
        if (!b)
            continue;
        // The flag means hidden, hence the negation: passing true makes the channel visible.
        auto show = [](QVChannelBase* c, bool on) { c->setFlag(kQVChannelFlagHiddenForNow, !on); };
        const int transition = b->_transition->getValueAsInt(kCMTimeZero);
        show(b->_customTarget, b->_targetAlignment->getValueAsInt(kCMTimeZero) == 12);
        show(b->_customSource, b->_sourceAlignment->getValueAsInt(kCMTimeZero) == 12);
        show(b->_sourceFrame, b->_frameAlignment->getValueAsInt(kCMTimeZero) != 0);
        show(b->_customMix, transition == 8);
        // Transitions 0 and 8 do not use the elapsed time in mixFactor, so the offset would do
        // nothing there.
        show(b->_endOffset, transition != 0 && transition != 8);
    }
}

void QVAlignToBehavior::updateAlignmentChannel(QVChannelEnum* channel, QVSceneNode* object)
{
    if (!channel || !object)
        return;
    if (dynamic_cast<QVCamera*>(object) || dynamic_cast<QVLight*>(object)) {
        // Cameras and lights offer a single choice, tag 0.
        channel->setStrings(QVLocalizedString("Align To Behavior Light Camera Alignment Enum"));
        channel->setTags(alignmentTags(2));
        return;
    }
    // A text object adds its five text alignments (the inspector gives each
    // a submenu of left, centre and right).
    auto* base = dynamic_cast<QVFactoryBase*>(object);
    const bool text = base && base->getFactory() && base->getFactory()->isKindOfClass(kAlignToTextLayerClassID);
    KWString items = QVLocalizedString("Align To Behavior Alignment Enum");
    if (text) {
        items += KWString(";-;");
        items += QVLocalizedString("Align To Behavior Text Horizontal Alignment");
    }
    // The divider is an entry with a tag of its own. Counting from the end, the custom entry is 12
    // and the divider before it is 13 for text objects, 11 for others.
    items += KWString(";-;");
    items += QVLocalizedString("Align To Behavior Alignment Custom");
    channel->setStrings(items);
    channel->setTags(alignmentTags(text ? 1 : 0));
}

QVTransformNode* QVAlignToBehavior::getSourceObject() const { return _source ? _source->getTransformNode() : nullptr; }

QVTransformNode* QVAlignToBehavior::getTargetObject() const { return dynamic_cast<QVTransformNode*>(getOwner()); }

// ---- QVLocking ------------------------------------------------------------------------------------

std::uint32_t QVAlignToBehavior::getLockingID() const { return getObjectID(); }

QVLockingGroupList* QVAlignToBehavior::getLockingGroups()
{
    QVScene* scene = getOwnerScene();
    return scene ? &scene->getLockingGroupList() : nullptr;
}

void QVAlignToBehavior::getLockDependencies(QVLocking* source, Graph& graph, PathSet& path)
{
    // The path holds the behaviours on the current walk. Meeting this one again means a cycle, and
    // returning here ends the recursion.
    if (path.count(this))
        return;
    path.insert(this);
    addLockDependency(graph, source, this);
    QVScene* scene = getOwnerScene();
    if (scene) {
        if (QVTransformNode* s = getSourceObject())
            getLockDependenciesForElement(scene, s, this, graph, path);
        if (QVTransformNode* t = getTargetObject())
            getLockDependenciesForElement(scene, t, this, graph, path);
        addLockDependenciesForDependents(this, scene, graph, path);
    }
    // Removed on the way out, so that another route through the graph can still reach this
    // behaviour and record its dependency.
    path.erase(this);
}

// ---- Solving ----------------------------------------------------------------------------------------

QVRenderState QVAlignToBehavior::makeState(const CMTime& t) const
{
    QVRenderState state(t);
    state.setIgnoreBehaviors(_ignoreBehaviors->getValueAsDouble(kCMTimeZero) != 0);
    // A group's alignment point follows all of its members, the invisible
    // ones too: a member faded out does not move the point.
    state.setIncludeTransparentInBounds(true);
    state.setIncludeTransparentInLocalVolume(true);
    return state;
}

// Transition and custom mix are read at t, End Offset at time zero. Without a scene, a frame
// counts as 1/30 second.
double QVAlignToBehavior::computeMixFactor(const CMTime& t) const
{
    const KWTimeRange extent = getTimeExtent();
    QVScene* scene = getOwnerScene();
    const CMTime frame = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    return mixFactor(_transition->getValueAsInt(t), t, extent.start, extent.duration, frame,
                     _endOffset->getValueAsDouble(kCMTimeZero), _customMix->getValueAsDouble(t));
}

// Frame alignment 0 follows the source live at t. Other values hold it at one fixed moment,
// whatever t is, so the caches keyed by source time can be reused throughout the behaviour.
CMTime QVAlignToBehavior::getSourceFrame(const CMTime& t, QVTransformNode* source) const
{
    if (_frameAlignment->getValueAsInt(t) == 0 || !source)
        return t;
    QVScene* scene = getOwnerScene();
    const CMTime frame = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    const KWTimeRange extent = source->getTimeExtent();
    // One frame is subtracted so that 1.0 lands on the source's last frame and not just past it. A
    // source starting at 1 s and lasting 2 s at 30 frames per second, with the value 0.5, gives 1
    // + 59/30 · 0.5, about 1.983 s.
    const double seconds = CMTimeGetSeconds(extent.start) +
                           (CMTimeGetSeconds(extent.duration) - CMTimeGetSeconds(frame)) *
                               _sourceFrame->getValueAsDouble(kCMTimeZero);
    return CMTimeMakeWithSeconds(seconds, 0x40000);
}

// Returns the alignment point in the object's own coordinates. The pivot tag needs no bounds; an
// object that is not a QVElement has no bounds to measure and yields the origin.
KWVector3<double> QVAlignToBehavior::getAlignmentOffset(int tag, QVTransformNode* object, const QVRenderState& state,
                                                       const QVChannelPosition& custom) const
{
    KWVector3<double> point(0, 0, 0);
    const AlignmentPoint a = alignmentPoint(tag);
    if (a.pivot) {
        object->getPivot(&point, state.getTime());
        return point;
    }
    auto* element = dynamic_cast<QVElement*>(object);
    if (!element)
        return point;
    KWRect<double> bounds(0, 0, -1, -1);
    // The caller's state is const, so a copy carries the bounds type that belongs to the tag.
    QVRenderState withBounds = state;
    withBounds.setBoundsMode(static_cast<std::uint32_t>(a.boundsType));
    element->getBounds(&bounds, withBounds);
    double fx = a.x, fy = a.y;
    if (a.custom)
        custom.getValue(state.getTime(), fx, fy);
    // The fractions run across the bounds: with x -100 and width 200, 0 gives -100, 0.5 gives 0
    // and 1 gives 100. Custom values are fractions too.
    point.x = bounds.x + fx * bounds.width;
    point.y = bounds.y + fy * bounds.height;
    return point;
}

// Returns the source's turn as X, Y and Z angles, for use both as the aligned rotation and in
// placing the target's point. Call it with the group mutex held, since it may rewrite the cache.
KWVector3<double> QVAlignToBehavior::getSourceRotation(QVTransformNode* source, QVTransformNode* target,
                                                       const CMTime& t)
{
    const CMTime sourceTime = getSourceFrame(t, source);
    if (!_sourceRotation.valid || CMTimeCompare(_sourceRotation.time, sourceTime) != 0) {
        QVRenderState state = makeState(sourceTime);
        // Starting from an empty set and enabling rotation alone keeps scale and translation out
        // of the matrix that is split into angles.
        QVRenderState::TransformSet rotationOnly(0);
        rotationOnly.rotation(true);
        state.transformSet = rotationOnly;
        // The rotation up to the group that holds both: the target's own
        // rotation is relative to its parent, so the turns of the groups the
        // two share would otherwise count twice.
        _sourceRotation.matrix.setIdentity();
        source->getCommonAncestorTransforms(target, state, &_sourceRotation.matrix, nullptr);
        _sourceRotation.time = sourceTime;
        _sourceRotation.valid = true;
    }
    // Decomposing a copy keeps the cached matrix unchanged for the next caller.
    KWMatrix44Tmpl<double> copy = _sourceRotation.matrix;
    KWMatrix44Parameters<double> params;
    // Must match the order in which rotateRows applies the angles: Z, then X, then Y.
    params.rotationOrder = kRotationOrderZXY;
    vxSafeGetTransformation(copy, params);
    return KWVector3<double>(params.rotationX, params.rotationY, params.rotationZ);
}

KWMatrix44Tmpl<double> QVAlignToBehavior::getSourceToWorldTransform(QVTransformNode* source, const CMTime& t)
{
    const CMTime sourceTime = getSourceFrame(t, source);
    if (!_sourceToWorld.valid || CMTimeCompare(_sourceToWorld.time, sourceTime) != 0) {
        source->getTransformMatrix(&_sourceToWorld.matrix, makeState(sourceTime));
        _sourceToWorld.time = sourceTime;
        _sourceToWorld.valid = true;
    }
    return _sourceToWorld.matrix;
}

// The position channels are relative to the target's parent, so world coordinates are brought into
// that space. With no transform node as parent the matrix stays as constructed, since world space
// is then already the right one.
KWMatrix44Tmpl<double> QVAlignToBehavior::getWorldToTargetOwnerTransform(QVTransformNode* target, const CMTime& g)
{
    KWMatrix44Tmpl<double> inverse;
    if (auto* parent = dynamic_cast<QVTransformNode*>(target->getParent()))
        parent->getInvTransformMatrix(&inverse, makeState(g));
    return inverse;
}

// Builds the translation that turns "where the target's point should be" into "what the position
// channels must hold". The position is left out of T, so q is the point's distance from the
// position once scale, pivot and the source's rotation are applied; A subtracts it.
KWMatrix44Tmpl<double> QVAlignToBehavior::getTargetAlignmentTransform(QVTransformNode* target,
                                                                       QVTransformNode* source, const CMTime& g)
{
    if (!_targetTransform.valid || CMTimeCompare(_targetTransform.time, g) != 0) {
        QVRenderState state = makeState(g);
        QVRenderState::TransformSet scalePivot(0);
        scalePivot.scale(true);
        scalePivot.pivot(true);
        state.transformSet = scalePivot;
        state.setLocalOnly(true);
        target->getTransformMatrix(&_targetTransform.matrix, state);
        _targetTransform.time = g;
        _targetTransform.valid = true;
    }
    // Only scale and pivot are cached. Rotation goes onto a copy, because it comes from the source
    // and would otherwise pile up with each call.
    KWMatrix44Tmpl<double> T = _targetTransform.matrix;
    const KWVector3<double> r = getSourceRotation(source, target, g);
    rotateRows(T, r.x, r.y, r.z);
    KWVector3<double> p = getAlignmentOffset(_targetAlignment->getValueAsInt(g), target, makeState(g), *_customTarget);
    // The offset is subtracted in the target's own space, before scale and rotation, so it moves
    // the target along its turned axes. For a point at x 50, scale 2, no turn and pivot 0, q.x is
    // 100; an offset of 10 makes it 80. If the source's point lies at 300, the position becomes
    // 200 without the offset and 220 with it.
    p.x -= _sourceOffset->getX().getValueAsDouble(g);
    p.y -= _sourceOffset->getY().getValueAsDouble(g);
    const KWVector3<double> q = T.transform(p);
    KWMatrix44Tmpl<double> A;
    A(0, 3) = -q.x;
    A(1, 3) = -q.y;
    A(2, 3) = -q.z;
    return A;
}

// The full position is worked out for each component asked for, and k selects one coordinate at
// the end; the caches keep the repeated calls cheap. The caller must hold the group mutex.
double QVAlignToBehavior::solvePosition(unsigned k, const CMTime& g, double v, QVTransformNode* source,
                                        QVTransformNode* target)
{
    // Evaluating transforms and bounds below may lead back to this behaviour's own curve nodes.
    // While the flag is set, solveNode hands their input back unchanged instead of recursing.
    _solving = true;
    const KWMatrix44Tmpl<double> S = getSourceToWorldTransform(source, g);
    const CMTime sourceTime = getSourceFrame(g, source);
    // The source's alignment tag and custom point are read at the source time, so they are held
    // along with the source when its frame is fixed.
    const KWVector3<double> ps =
        getAlignmentOffset(_sourceAlignment->getValueAsInt(sourceTime), source, makeState(sourceTime), *_customSource);
    const KWMatrix44Tmpl<double> P = getWorldToTargetOwnerTransform(target, g);
    const KWMatrix44Tmpl<double> A = getTargetAlignmentTransform(target, source, g);
    // Read from right to left: source space to world, world to the target's parent, then the shift
    // by the target's own point.
    const KWMatrix44Tmpl<double> M = A * P * S;
    const KWVector3<double> q = M.transform(ps);
    _solving = false;
    const double aligned = k == 0 ? q.x : (k == 1 ? q.y : q.z);
    // With v 100, an aligned value of 200 and a mix of 0.25 the result is 125. A mix of 0 returns
    // the animated value.
    return v + (aligned - v) * computeMixFactor(g);
}

void QVAlignToBehavior::solveNode(unsigned k, QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    // Without a separate input the output buffer is processed in place; each sample is read before
    // it is overwritten.
    const double* input = param.input ? param.input : param.output;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(k, t, 0.0, input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

double QVAlignToBehavior::solveNode(unsigned k, const CMTime& time, double, double v)
{
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    // Curve nodes work in the channel's local time, while the extent, the source and the caches
    // use global time. With no affected channel the time is used as given.
    const CMTime g = affected.empty() || !affected.front() ? time : affected.front()->localToGlobalTime(time);
    if (!isActiveAtTime(g, false, true, true))
        return v;
    QVTransformNode* source = getSourceObject();
    QVTransformNode* target = getTargetObject();
    if (!source || !target)
        return v;
    // Taken after the cheap exits, so inactive or unconnected behaviours do not contend for it. It
    // covers the caches and _solving for the rest of the call.
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    if (_solving)
        return v;
    if (k <= 2)
        return solvePosition(k, g, v, source, target);
    if (k <= 5) {
        // Rotation needs no alignment point: the source's angles are the goal, and each is blended
        // as a plain number without seeking the shorter way round.
        const KWVector3<double> r = getSourceRotation(source, target, g);
        const double aligned = k == 3 ? r.x : (k == 4 ? r.y : r.z);
        return v + (aligned - v) * computeMixFactor(g);
    }
    return v;
}

// Picks the behaviours of this type out of a mixed list and passes them to the overload that sets
// the flags.
void QVAlignToBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    std::vector<QVAlignToBehavior*> shown;
    for (QVBehavior* behavior : behaviors)
        if (auto* mine = dynamic_cast<QVAlignToBehavior*>(behavior))
            shown.push_back(mine);
    updateHiddenFlags(shown);
}

/*
 * Implements the common ground of effects on scene nodes: identity and saved content sit in the
 * root channel, while owner and input are plain pointers set from outside. Questions about scene,
 * colour space, gamma or frame duration climb from the effect to its owner and on to the owner's
 * scene, with a fallback when either is absent. Questions about the picture, such as bounds and
 * resolution, go to the input instead. Hashing joins both directions by adding the hashes of
 * referenced nodes and of the input to the effect's own. Many remaining virtuals are neutral
 * defaults for subclasses to replace.
 */
#include <Talvex/Effects/QVEffect.h>

#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVVxFilter.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVSceneNodeUndo.h>

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWRect.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRenderModel.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVFactory.h>
#include <kernwell/KWUUID.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <set>

namespace {

// Numbers handed to the stream while QVEffectScope is pushed: the first is the element, the others
// are its attributes. They become part of what is written, so changing one changes the file
// format.
enum : std::uint32_t {
    kFxEffectElement = 68,
    kFxEffectName = 110,
    kFxEffectID = 111,
    kFxEffectFactoryID = 113,
    kFxEffectVersion = 116,
    kFxEffectPluginName = 118,
};

} // namespace

QVEffect::QVEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory), _rootChannel(name, nullptr, takeObjectID(objectID), 0)
{
    _rootChannel.setManipulator(this);
}

// The version comes from the source, so a copy of an effect at 3.0 is at 3.0 too and not at the
// default 5.0. Owner and input are not in the initialiser list and therefore start out null.
QVEffect::QVEffect(const QVEffect& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source), QVImageNode(source), _rootChannel(source._rootChannel, nullptr),
      _version(source._version)
{
    // Ties the copied root channel to this effect, as the other constructor does for a new one.
    _rootChannel.setManipulator(this);
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVEffect::~QVEffect()
{
    // The owner may still remember this effect after it was taken out, so it has to drop its
    // pointer before the object is gone.
    if (_owner)
        _owner->forgetFormerEffect(this);
}

void QVEffect::setOwner(QVSceneNode* node)
{
    // Without this early return, setting the same owner again would make that node forget an
    // effect it still owns.
    if (_owner == node)
        return;
    // The previous owner is told while _owner still points at it; after the assignment below it
    // could no longer be reached.
    if (_owner)
        _owner->forgetFormerEffect(this);
    _owner = node;
}

void QVEffect::formerOwnerWillBeDestroyed(const QVSceneNode* node)
{
    // Only the current owner is cleared. If the effect has moved from node A to node B, the later
    // death of A leaves the link to B alone.
    if (_owner == node)
        _owner = nullptr;
}

// The const_cast lets a const effect hand out its root for editing, so constness of the effect
// does not protect its channels.
QVChannelObjectRoot* QVEffect::getRootChannel() const { return const_cast<QVChannelObjectRoot*>(&_rootChannel); }

QVSceneNode* QVEffect::getSceneNode() { return _owner; }

QVManipulatorScene* QVEffect::getScene() const { return getOwnerScene(); }

// Null has two causes, no owner or an owner that is in no scene, and callers in this class treat
// both alike.
QVScene* QVEffect::getOwnerScene() const { return _owner ? _owner->getScene() : nullptr; }

QVObjectManipulator* QVEffect::getObjectManipulator() { return this; }

QVImageNode* QVEffect::getImageNode() { return this; }

bool QVEffect::isActiveAtTime(const CMTime& t, bool checkAncestors, bool checkSolo, bool checkEnabled) const
{
    // The owner's switch is tested ahead of the check flags, so it wins even when a caller asks
    // for no checks at all. An effect without owner goes straight to the general rule.
    if (_owner && (_owner->getFlags() & kQVSceneNodeEffectsOff))
        return false;
    return QVObjectManipulator::isActiveAtTime(t, checkAncestors, checkSolo, checkEnabled);
}

bool QVEffect::didAddToNode(QVSceneNode*, bool) { return true; }
void QVEffect::willRemove() {}
bool QVEffect::canAddToSceneNode(QVSceneNode* node)
{
    // Media items, audio, cameras, lights and rigs take no effects.
    static constexpr KWUUID kRefused[] = {
        KWUUID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u}, // footage item
        KWUUID{0xBC7DD516u, 0x4DE111D7u, 0xA51B0003u, 0x9375D2BAu}, // footage layer
        KWUUID{0x7ECD6025u, 0x49AD11D7u, 0xA1510003u, 0x9375D2BAu}, // audio layer
        KWUUID{0x6B337E9Cu, 0x21AA11D7u, 0xA0870003u, 0x9375D2BAu}, // master audio track
        KWUUID{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu}, // audio track
        KWUUID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au}, // camera
        KWUUID{0xC8607B29u, 0x4C0446CEu, 0xA658E7C2u, 0x90B295F5u}, // light
        KWUUID{0x40224638u, 0x5249454Bu, 0x90E08B2Eu, 0xE1B6BF06u}, // rig
        KWUUID{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u}, // rig widget
    };
    // A null node and a node without factory end up in the same refusal.
    QVFactory* factory = node ? node->getFactory() : nullptr;
    if (!factory)
        return false;
    // The test is by kind and not by equal UUID, so a class derived from a listed one is refused
    // without an entry of its own.
    for (const KWUUID& refused : kRefused)
        if (factory->isKindOfClass(refused))
            return false;
    return true;
}

bool QVEffect::isPluginMissing(KWString*) { return false; }

CMTime QVEffect::getNaturalDuration()
{
    if (QVScene* scene = getOwnerScene())
        return scene->getFrameDuration();
    return kCMTimeZero;
}

void QVEffect::dirty()
{
    QVObjectManipulator::dirty();
    // An owner whose hash is stale already has been told.
    if (_owner && !_owner->areStaticHashesInvalid())
        _owner->dirty();
}

void QVEffect::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    // The cast is to a reference, so a stream that is not a hash stream raises std::bad_cast.
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    hashStream.reset();
    writeBody(hashStream, false, false, true);
    // The effect's own hash is taken out before the stream is passed on, because this method
    // begins by resetting the stream it gets, and an effect further down the chain may do the
    // same. The total is put back at the end.
    KWHash128 hash = hashStream.getHash();
    if (QVScene* scene = getOwnerScene())
        hash += scene->getReferencedNodesStaticHash(getInstanceID(), hashStream, visited);
    if (QVObjectManipulator* input = _input ? _input->getObjectManipulator() : nullptr) {
        // The last effect has its owner as input. Asking for the owner's hash with effects would
        // lead back to this one, so the variant without effects is used. The else branch needs no
        // null test: input is not null there and equals _owner.
        if (input != static_cast<QVObjectManipulator*>(_owner))
            hash += input->getStaticHash(hashStream, visited);
        else
            hash += _owner->getStaticHashWithoutEffects(hashStream, visited);
    }
    hashStream.setHash(hash);
}

void QVEffect::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                QVObjectList& visited)
{
    auto& hashStream = dynamic_cast<KWHashWriteStream&>(stream);
    const CMTime& time = params.getTime();
    hashStream.startElement(0);
    // All three checks are on, so a change in the ancestors, in solo or in the enabled state can
    // alter the hash even when no channel value differs.
    hashStream.writeValue(isActiveAtTime(time, true, true, true));
    hashStream.endElement();
    _rootChannel.calcHashForState(hashStream, time);
    hashStream.startElement(0);
    hashStream.writeValue(_rootChannel.getTimeOffset());
    hashStream.endElement();
    KWHash128 hash = hashStream.getHash();
    if (QVScene* scene = getOwnerScene())
        hash += scene->getReferencedNodesHashForState(getInstanceID(), hashStream, params, visited);
    // Makes the same choice as calcStaticHash, to keep the owner from hashing its effects again.
    if (QVObjectManipulator* input = _input ? _input->getObjectManipulator() : nullptr) {
        if (input != static_cast<QVObjectManipulator*>(_owner))
            hash += input->getHashForState(hashStream, params, visited);
        else
            hash += _owner->getHashForStateWithoutEffects(hashStream, params, visited);
    }
    hashStream.setHash(hash);
}

QVPasteEntry* QVEffect::getPasteEntry(QVChannelBase* channel) { return newOwnChannelPasteEntry(channel); }

bool QVEffect::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps,
                         std::uint32_t* outOp, std::uint32_t* position, std::uint32_t count)
{
    // Cleared first, so that a path which sets no operation leaves the caller with 0.
    if (outOp)
        *outOp = 0;
    auto* draggedNode = dynamic_cast<QVSceneNode*>(source);
    // For a single node dropped on the row, the possible link is reported through outOp and the
    // return value is false in either case. Two nodes dropped together skip this block and are
    // judged like other drags.
    if (draggedNode && count == 1 && position && *position == kQVDropOn) {
        if (target == &_rootChannel && outOp)
            *outOp = _rootChannel.getNodeDropOperation(draggedNode, getOwnerScene(), allowedOps);
        return false;
    }
    // The root is compared separately from its descendants, and a null target counts as not on the
    // effect.
    const bool onEffect = target == &_rootChannel || (target && target->isDescendantOf(&_rootChannel));
    if (!onEffect || dynamic_cast<QVEffect*>(source))
        return false;
    // A null position is refused here, as is an effect without owner.
    if (_owner && position && (*position == kQVDropOn || *position == kQVDropAfter))
        return _owner->allowDrag(source, target, allowedOps, outOp, position, count);
    return false;
}

bool QVEffect::prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t operation,
                                       std::uint32_t flags)
{
    const bool onEffect = target == &_rootChannel || (target && target->isDescendantOf(&_rootChannel));
    if (onEffect && _owner)
        return _owner->prepareForDragOperation(list, target, operation, flags);
    return false;
}

bool QVEffect::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                                    std::uint32_t position, std::uint32_t count, std::uint32_t flags,
                                    const CMTime& t)
{
    auto* draggedNode = dynamic_cast<QVSceneNode*>(source);
    // The same conditions as in allowDrag, with the root as target, so a drop offered as a link is
    // also carried out as one.
    if (draggedNode && position == kQVDropOn && count == 1 && target == &_rootChannel)
        return _rootChannel.linkDroppedNode(*this, draggedNode, getOwnerScene());
    const bool onEffect = target == &_rootChannel || (target && target->isDescendantOf(&_rootChannel));
    // Neither the position nor the kind of source is tested again before the owner takes over;
    // allowDrag is the place that turns such drags down.
    if (onEffect && _owner)
        return _owner->performDragOperation(source, target, op, position, count, flags, t);
    return false;
}

std::uint32_t QVEffect::getSourceOperationMask(QVChannelBase* channel, bool allowLink)
{
    if (channel == &_rootChannel && _owner)
        return _owner->getSourceOperationMask(channel, allowLink);
    return QVObjectManipulator::getSourceOperationMask(channel, allowLink);
}

bool QVEffect::deleteThis(QVChannelBase* channel)
{
    // The owner holds the effect in its chain, so removal goes through it; parameters below the
    // root are not deleted this way.
    if (channel == &_rootChannel && _owner)
        return _owner->deleteThis(channel);
    return false;
}

void QVEffect::deselect()
{
    _rootChannel.resetFlag(kQVChannelFlagSelected | kQVChannelFlagLastSelected);
}

bool QVEffect::isAnyParentSelected() const
{
    if (!_owner)
        return false;
    // Looks at the direct owner first and then lets the owner continue upwards, so a selected
    // group further up counts too.
    if (_owner->getRootChannel()->testFlag(kQVChannelFlagSelected))
        return true;
    return _owner->isAnyParentSelected();
}
void QVEffect::didAddSceneNodeToScene(QVScene*) {}
void QVEffect::willRemoveSceneNodeFromScene(QVScene*) {}
void QVEffect::setVersion(double version) { _version = version; }

KWColorSpaceHandle QVEffect::getWorkingColorSpace() const
{
    if (QVScene* scene = getOwnerScene())
        return scene->getWorkingColorSpace();
    return KWGetWorkingColorSpace();
}

double QVEffect::getBlendingGamma() const
{
    if (QVScene* scene = getOwnerScene())
        return scene->getBlendingGamma();
    return KWRenderModel::getDefaultBlendingGamma();
}

// --- Project file ------------------------------------------------------------------------------

bool QVEffect::saveInternalName() { return false; }

void QVEffect::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVEffectScope);
    // The element is started but not ended in this method, so that what is written next falls
    // inside it.
    stream.startElement(kFxEffectElement);
    stream.writeAttribute(kFxEffectName, _rootChannel.getName());
    stream.writeAttribute(kFxEffectID, _rootChannel.getID());
    // Per-file factory numbers differ between files of one state.
    if (!stream.isHashStream())
        if (QVFactory* factory = getFactory())
            stream.writeAttribute(kFxEffectFactoryID, factory->fileRefID());
    if (saveInternalName())
        stream.writeAttribute(kFxEffectPluginName, getInternalName());
    stream.writeAttribute(kFxEffectVersion, _version);
    stream.popScope();
}

// Only the last flag is used and passed on to the root channel; calcStaticHash sets it to true
// when it writes the body into a hash stream. The header is not part of that hash, so name, ID and
// version do not enter through it.
void QVEffect::writeBody(KWSerializerWriteStream& stream, bool, bool, bool c)
{
    stream.pushScope(QVEffectScope);
    _rootChannel.writeBody(stream, false, true, c);
    stream.popScope();
}

void QVEffect::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    if (!_rootChannel.testFlag(kQVChannelFlagNotSaved))
        QVObjectManipulator::markFactoriesForSerialization(stream, flag);
    // Runs even for an effect marked as not saved, whose own factory was skipped above.
    _rootChannel.markChannelFactoriesForSerialization(stream);
}

bool QVEffect::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVEffectScope);
    return _rootChannel.parseBegin(stream);
}

bool QVEffect::parseEnd(KWSerializerReadStream& stream)
{
    finishInitializing();
    return _rootChannel.parseEnd(stream);
}

bool QVEffect::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    return _rootChannel.parseElement(stream, element);
}

// --- Rendering ---------------------------------------------------------------------------------

void QVEffect::getBounds(KWRect<double>* rect, const QVRenderState& state)
{
    // The image of the input: the next effect's, or for the last effect
    // the element's own image (its bounds with effects would begin at the
    // first effect again).
    if (_input) {
        _input->getImageBounds(rect, state);
        return;
    }
    // A null rect is accepted only on this path; with an input, the pointer is passed on as it
    // came.
    if (rect) {
        rect->width = -1.0;
        rect->height = -1.0;
    }
}

void QVEffect::getDimensions(float* width, float* height, const QVRenderState& state)
{
    if (_input) {
        _input->getDimensions(width, height, state);
        return;
    }
    // Each pointer is tested on its own, so a caller without an input may ask for just one of the
    // two values.
    if (width)
        *width = 0.0f;
    if (height)
        *height = 0.0f;
}

void QVEffect::getResolution(double& x, double& y)
{
    if (_input) {
        _input->getResolution(x, y);
        return;
    }
    x = 1.0;
    y = 1.0;
}

bool QVEffect::areEffectsAppliedInScreenSpace() { return _input && _input->areEffectsAppliedInScreenSpace(); }

bool QVEffect::shouldDrawOSCBounds() { return true; }

int QVEffect::process(const QVRenderParams&) { return 2; }

NBRef<NBNode> QVEffect::getNimbrel(VxAgent&, KWPtr<VxImageSource>, const CMTime&, QVRenderParams&) { return {}; }

bool QVEffect::isConnectionValid() { return true; }

bool QVEffect::doesTransformFromLocalToScreenSpace() { return false; }

KWPtr<QVVxFilter> QVEffect::createNewVantrixNode(const QVRenderParams&) { return {}; }

bool QVEffect::isPixelIndependent(const CMTime&) { return false; }

bool QVEffect::isPositionIndependent(const CMTime&) { return false; }

bool QVEffect::isTimeIndependent() { return true; }

bool QVEffect::doesSupportLargeRenderScale(const CMTime&) { return false; }

KWPtr<KWBlendOptions> QVEffect::getBlendOptions(const QVRenderParams&) { return {}; }

// With the defaults this is false, since position independence is denied. A subclass that answers
// true there gets true here as well, unless it also overrides isTimeIndependent() to deny it.
bool QVEffect::canBeAppliedToChildren(const CMTime& t) { return isPositionIndependent(t) && isTimeIndependent(); }

void QVEffect::addToUndo(const KWString& name, int kind)
{
    // The undo object is made inside the callback, so it exists only if record() asks for it. The
    // captures are by reference and refer to this call's arguments, so the callback must not be
    // kept for later.
    QVSceneNodeUndo::record(getOwnerScene(), name, getName(), [&]() -> QVUndoAction* {
        return new QVEffectUndo(this, kind, name);
    });
}

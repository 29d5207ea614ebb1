#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Effects/QVEffect.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRenderModel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>

#include <algorithm>

namespace {

/// Drops the children a deep copy of a folder brought along: the roots of
/// the source's attachments belong to their own objects.
void dropCopiedChildren(QVChannelFolder& folder, std::initializer_list<const QVChannelBase*> keep = {})
{
    std::vector<QVChannelBase*> children = folder.getChildren();
    for (QVChannelBase* child : children) {
        if (std::find(keep.begin(), keep.end(), child) == keep.end())
            folder.deleteDescendant(child);
    }
}

} // namespace

// --- Construction -------------------------------------------------------------------------

QVSceneNode::QVSceneNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory),
      _rootChannel(factory, name, takeObjectID(objectID)),
      _propertiesFolder(nullptr, QVLocalizedString("Channel Properties"), &_rootChannel,
                        kQVSceneNodePropertiesFolderID, 0),
      _objectFolder(nullptr, QVLocalizedString("Channel Object"), &_rootChannel, kQVSceneNodeObjectFolderID, 0),
      _effectsFolder(nullptr, QVLocalizedString("Channel Effects"), &_rootChannel, kQVSceneNodeEffectsFolderID, 0),
      _behaviorsFolder(nullptr, QVLocalizedString("Channel Behaviors"), &_rootChannel,
                       kQVSceneNodeBehaviorsFolderID, 0),
      _stylesFolder(nullptr, QVLocalizedString("Channel Styles"), &_rootChannel, kQVSceneNodeStylesFolderID, 0)
{
    _rootChannel.setFlag(kQVChannelFlagNonMaskRoot);
    _rootChannel.saveStateAsDefault();
    _effectsFolder.setFlag(kQVChannelFlagHidden);
    _effectsFolder.saveStateAsDefault();
    _behaviorsFolder.setFlag(kQVChannelFlagHidden);
    _behaviorsFolder.saveStateAsDefault();
    _stylesFolder.setFlag(kQVChannelFlagHidden);
    _stylesFolder.setFoldFlag(0x80000);
    _stylesFolder.saveStateAsDefault();
}

QVSceneNode::QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source),
      _flags(source._flags),
      _rootChannel(source._rootChannel, nullptr),
      _propertiesFolder(source._propertiesFolder, nullptr),
      _objectFolder(source._objectFolder, nullptr),
      _effectsFolder(source._effectsFolder, nullptr),
      _behaviorsFolder(source._behaviorsFolder, nullptr),
      _stylesFolder(source._stylesFolder, nullptr),
      _version(source._version),
      _copyGeneration(source._copyGeneration + 1)
{
    // The root's deep copy cloned the source's folders; this node has its own.
    dropCopiedChildren(_rootChannel);
    dropCopiedChildren(_effectsFolder);
    dropCopiedChildren(_behaviorsFolder);
    dropCopiedChildren(_stylesFolder);
    _rootChannel.push_back(&_propertiesFolder);
    _rootChannel.push_back(&_objectFolder);
    _rootChannel.push_back(&_effectsFolder);
    _rootChannel.push_back(&_behaviorsFolder);
    _rootChannel.push_back(&_stylesFolder);
    _flags &= ~kQVSceneNodeWritten;
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVSceneNode::~QVSceneNode()
{
    while (!_effects.empty()) {
        QVEffect* effect = _effects.front();
        _effects.pop_front();
        if (_scene) {
            _scene->unregisterObject(effect);
            _scene->removeAllDependencies(effect->getInstanceID());
        }
        delete effect;
    }
    while (!_behaviors.empty()) {
        QVBehavior* behavior = _behaviors.front();
        _behaviors.pop_front();
        if (_scene) {
            _scene->unregisterObject(behavior);
            _scene->removeAllDependencies(behavior->getInstanceID());
        }
        delete behavior;
    }
    for (const std::shared_ptr<QVStyle>& style : _styles)
        _stylesFolder.removeDescendant(style->getRootChannel());
    _styles.clear();
    if (_parent) {
        _parent->dirty();
        if (isMask())
            _parent->removeMask(this);
        else
            _parent->removeDescendant(this);
    } else if (_scene) {
        _scene->removeRootNode(this);
    }
    _scene = nullptr;
}

// --- 2 -------------------------------------------------------------------------------------

QVSceneNode& QVSceneNode::operator=(const QVSceneNode& other)
{
    if (this == &other)
        return *this;
    _flags = other._flags & ~kQVSceneNodeWritten;
    _version = other._version;
    ++_copyGeneration;
    return *this;
}

void QVSceneNode::finishInitializing() { _rootChannel.finishInitializing(); }
long QVSceneNode::eval(const QVRenderParams&) { return 0; }
std::int64_t QVSceneNode::openMedia() { return 0; }
std::int64_t QVSceneNode::prerollBegin(const QVRenderParams&, FLFrameRequest&, double, RBPrerollSync*) { return 0; }
std::int64_t QVSceneNode::prerollEnd(const QVRenderParams&, FLFrameRequest&) { return 0; }
std::int64_t QVSceneNode::setRate(const QVRenderParams&, FLFrameRequest&, double) { return 0; }
std::int64_t QVSceneNode::scheduleTokens(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest&,
                                         QVScheduleTokenList*)
{
    return 0;
}
std::int64_t QVSceneNode::hintTokensWillImage(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest&)
{
    return 0;
}
std::int64_t QVSceneNode::getTokensImage(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest&)
{
    return 0;
}
void QVSceneNode::pruneTokensAtTime(const CMTime&, const char*) {}
void QVSceneNode::pruneTokensExceptAtTime(const CMTime&, const char*) {}
void QVSceneNode::pruneAllTokens(const char*) {}
std::int64_t QVSceneNode::remapTokens(std::vector<CMTime>&) { return 0; }
void QVSceneNode::drawGeometry(const QVRenderParams&) {}

// --- 3 -------------------------------------------------------------------------------------

void QVSceneNode::cloneBehaviorsEffects(const QVSceneNode&, std::uint32_t) {}
void QVSceneNode::copyLinkedIDs(const QVSceneNode& other, std::uint32_t)
{
    _linkedIDs.insert(_linkedIDs.end(), other._linkedIDs.begin(), other._linkedIDs.end());
}
void QVSceneNode::copyLinkedObjects(QVSceneNode*, QVPasteList*, bool, std::uint32_t) {}
void QVSceneNode::updateLinkedObjects() {}
bool QVSceneNode::behaviorChangedState(QVBehavior*) { return false; }
bool QVSceneNode::is3D() const { return false; }
QVTextInfoDelegate* QVSceneNode::getTextInfoDelegate() { return nullptr; }
void QVSceneNode::setOwner(QVSceneNode* owner) { _parent = owner; }
QVSceneNode* QVSceneNode::getInput() { return getSuccessor(); }
QVScene* QVSceneNode::getScene() const { return _scene; }

void QVSceneNode::setScene(QVScene* scene)
{
    _scene = scene;
    for (QVSceneNode* mask : _masks)
        if (mask)
            mask->setScene(scene);
    for (QVSceneNode* child : _descendants)
        if (child)
            child->setScene(scene);
}

double QVSceneNode::channelValueWillBeSet(QVChannel*, const CMTime&, double value) { return value; }
void QVSceneNode::bake() {}
void QVSceneNode::bakeChannels(const KWTimeRange&, const CMTime&) {}
QVMaterialBase* QVSceneNode::getMaterial() { return nullptr; }

// --- 4 -------------------------------------------------------------------------------------

bool QVSceneNode::addEffect(QVEffect* effect, QVEffect* after) { return insertEffectAfter(effect, after); }

bool QVSceneNode::insertEffectBefore(QVEffect* effect, QVEffect* before)
{
    if (!effect)
        return false;
    auto at = std::find(_effects.begin(), _effects.end(), before);
    QVChannelBase* anchor = at != _effects.end() ? (*at)->getRootChannel() : nullptr;
    _effects.insert(at, effect);
    _effectsFolder.insertDescendantBefore(effect->getRootChannel(), anchor);
    if (!anchor) {
        // At the end of the folder too.
        _effectsFolder.removeDescendant(effect->getRootChannel());
        _effectsFolder.push_back(effect->getRootChannel());
    }
    effect->setOwner(this);
    _sequenceEffectInputs();
    if (_scene) {
        _scene->registerObject(effect);
        _scene->addNodeDependency(effect->getInstanceID(), getInstanceID());
    }
    return true;
}

bool QVSceneNode::insertEffectAfter(QVEffect* effect, QVEffect* after)
{
    return _internalInsertEffectAfter(effect, after, false);
}

bool QVSceneNode::_internalInsertEffectAfter(QVEffect* effect, QVEffect* after, bool)
{
    if (!effect)
        return false;
    const bool hadNoScene = effect->getScene() == nullptr;
    auto at = std::find(_effects.begin(), _effects.end(), after);
    QVChannelBase* anchor = nullptr;
    if (at != _effects.end()) {
        anchor = (*at)->getRootChannel();
        ++at;
    } else {
        at = _effects.begin();
    }
    _effects.insert(at, effect);
    _effectsFolder.insertDescendantAfter(effect->getRootChannel(), anchor);
    if (!anchor) {
        _effectsFolder.removeDescendant(effect->getRootChannel());
        _effectsFolder.push_front(effect->getRootChannel());
    }
    effect->setOwner(this);
    _sequenceEffectInputs();
    if (_scene) {
        _scene->registerObject(effect);
        _scene->addNodeDependency(effect->getInstanceID(), getInstanceID());
    }
    return hadNoScene;
}

void QVSceneNode::removeEffect(QVEffect* effect)
{
    auto at = std::find(_effects.begin(), _effects.end(), effect);
    if (at == _effects.end())
        return;
    effect->willRemove();
    _effects.erase(at);
    _sequenceEffectInputs();
    _effectsFolder.removeDescendant(effect->getRootChannel());
    if (_scene) {
        _scene->unregisterObject(effect);
        _scene->removeAllDependencies(effect->getInstanceID());
    }
    effect->setOwner(nullptr);
    effect->setInput(nullptr);
}

QVEffect* QVSceneNode::getEffect(QVChannelFolder* folder)
{
    for (QVEffect* effect : _effects)
        if (effect && effect->getRootChannel() == folder)
            return effect;
    return nullptr;
}

QVEffect* QVSceneNode::getEffect(std::uint32_t id)
{
    for (QVEffect* effect : _effects)
        if (effect && effect->getInstanceID() == id)
            return effect;
    return nullptr;
}

void QVSceneNode::_sequenceEffectInputs()
{
    QVImageNode* input = dynamic_cast<QVImageNode*>(this);
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it) {
        (*it)->setInput(input);
        (*it)->setOwner(this);
        input = *it;
    }
}

void QVSceneNode::addBehavior(QVBehavior* behavior, QVBehavior* after) { insertBehaviorAfter(behavior, after); }

void QVSceneNode::insertBehaviorBefore(QVBehavior* behavior, QVBehavior* before)
{
    if (!behavior)
        return;
    auto at = std::find(_behaviors.begin(), _behaviors.end(), before);
    QVChannelBase* anchor = at != _behaviors.end() ? (*at)->getRootChannel() : nullptr;
    _behaviors.insert(at, behavior);
    if (anchor)
        _behaviorsFolder.insertDescendantBefore(behavior->getRootChannel(), anchor);
    else
        _behaviorsFolder.push_back(behavior->getRootChannel());
    behavior->setOwner(this);
    if (_scene) {
        _scene->registerObject(behavior);
        _scene->addNodeDependency(behavior->getInstanceID(), getInstanceID());
    }
}

void QVSceneNode::insertBehaviorAfter(QVBehavior* behavior, QVBehavior* after)
{
    if (!behavior)
        return;
    auto at = std::find(_behaviors.begin(), _behaviors.end(), after);
    if (at == _behaviors.end()) {
        _behaviors.push_back(behavior);
        _behaviorsFolder.push_back(behavior->getRootChannel());
    } else {
        _behaviorsFolder.insertDescendantAfter(behavior->getRootChannel(), (*at)->getRootChannel());
        _behaviors.insert(std::next(at), behavior);
    }
    behavior->setOwner(this);
    if (_scene) {
        _scene->registerObject(behavior);
        _scene->addNodeDependency(behavior->getInstanceID(), getInstanceID());
    }
}

void QVSceneNode::removeBehavior(QVBehavior* behavior)
{
    auto at = std::find(_behaviors.begin(), _behaviors.end(), behavior);
    if (at == _behaviors.end())
        return;
    _behaviors.erase(at);
    _behaviorsFolder.removeDescendant(behavior->getRootChannel());
    if (_scene) {
        _scene->unregisterObject(behavior);
        _scene->removeAllDependencies(behavior->getInstanceID());
    }
    behavior->setOwner(nullptr);
}

QVBehavior* QVSceneNode::getBehavior(std::uint32_t id)
{
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->getInstanceID() == id)
            return behavior;
    return nullptr;
}

int QVSceneNode::getNumVisibleBehaviors()
{
    int count = 0;
    for (QVBehavior* behavior : _behaviors)
        if (behavior && !behavior->getRootChannel()->testFlag(kQVChannelFlagHidden))
            ++count;
    return count;
}

void QVSceneNode::addStyle(QVStyle*) {}

void QVSceneNode::addStyle(const std::shared_ptr<QVStyle>& style)
{
    if (!style || std::find(_styles.begin(), _styles.end(), style) != _styles.end())
        return;
    _styles.push_back(style);
    _stylesFolder.push_back(style->getRootChannel());
}

void QVSceneNode::removeStyle(const std::shared_ptr<QVStyle>& style)
{
    auto at = std::find(_styles.begin(), _styles.end(), style);
    if (at == _styles.end())
        return;
    _stylesFolder.removeDescendant(style->getRootChannel());
    _styles.erase(at);
}

bool QVSceneNode::isAffectedByBehaviors()
{
    if (_flags & kQVSceneNodeBehaviorsOff)
        return false;
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->isEnabled(false, true))
            return true;
    return false;
}

bool QVSceneNode::isAffectedByBakeableBehaviors()
{
    if (_flags & kQVSceneNodeBehaviorsOff)
        return false;
    for (QVBehavior* behavior : _behaviors)
        if (behavior && behavior->isEnabled(false, true) && behavior->canBake())
            return true;
    return false;
}

bool QVSceneNode::hasEnabledEffects()
{
    if (_flags & kQVSceneNodeEffectsOff)
        return false;
    for (QVEffect* effect : _effects)
        if (effect && effect->isEnabled(false, true))
            return true;
    return false;
}

bool QVSceneNode::canHaveEffects() { return true; }
bool QVSceneNode::canHaveBehaviors() { return true; }

// --- 5 -------------------------------------------------------------------------------------

void QVSceneNode::writeHeader(KWSerializerWriteStream& stream, bool flag) { QVObjectManipulator::writeHeader(stream, flag); }
void QVSceneNode::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    QVObjectManipulator::writeBody(stream, a, b, c);
}
void QVSceneNode::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVObjectManipulator::markFactoriesForSerialization(stream, flag);
}
bool QVSceneNode::parseBegin(KWSerializerReadStream& stream) { return QVObjectManipulator::parseBegin(stream); }
bool QVSceneNode::parseEnd(KWSerializerReadStream& stream) { return QVObjectManipulator::parseEnd(stream); }
bool QVSceneNode::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    return QVObjectManipulator::parseElement(stream, element);
}
bool QVSceneNode::saveInternalName() { return false; }

void QVSceneNode::dirty()
{
    QVObjectManipulator::dirty();
    if (_parent)
        _parent->dirty();
    for (QVEffect* effect : _effects)
        if (effect)
            effect->dirty();
    for (QVBehavior* behavior : _behaviors)
        if (behavior)
            behavior->dirty();
}

void QVSceneNode::invalidateStaticHash()
{
    QVObjectManipulator::invalidateStaticHash();
    _staticHashWithoutEffects = KWHash128();
}

void QVSceneNode::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    calcStaticHash(stream, visited, true);
}

void QVSceneNode::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                   QVObjectList& visited)
{
    calcHashForState(stream, params, visited, true);
}

void QVSceneNode::calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool)
{
    QVObjectManipulator::calcStaticHash(stream, visited);
}

void QVSceneNode::calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                   QVObjectList& visited, bool)
{
    QVObjectManipulator::calcHashForState(stream, params, visited);
}

bool QVSceneNode::areStaticHashesInvalid() { return QVObjectManipulator::areStaticHashesInvalid(); }

const KWHash128& QVSceneNode::getStaticHashWithoutEffects(KWSerializerWriteStream& stream, QVObjectList& visited)
{
    return getStaticHash(stream, visited);
}

KWHash128 QVSceneNode::getHashForStateWithoutEffects(KWSerializerWriteStream& stream, const QVRenderParams& params,
                                                     QVObjectList& visited)
{
    return getHashForState(stream, params, visited);
}

// --- 6 -------------------------------------------------------------------------------------

std::uint32_t QVSceneNode::getSourceOperationMask(QVChannelBase* channel, bool flag)
{
    return QVObjectManipulator::getSourceOperationMask(channel, flag);
}
QVPasteEntry* QVSceneNode::getPasteEntry(QVChannelBase* channel) { return QVObjectManipulator::getPasteEntry(channel); }
bool QVSceneNode::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                            std::uint32_t* operation, std::uint32_t* position, std::uint32_t itemCount)
{
    return QVObjectManipulator::allowDrag(source, target, allowed, operation, position, itemCount);
}
bool QVSceneNode::prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a, std::uint32_t b)
{
    return QVObjectManipulator::prepareForDragOperation(list, target, a, b);
}
bool QVSceneNode::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1,
                                       std::uint32_t op2, std::uint32_t op3, std::uint32_t flags, const CMTime& t)
{
    return QVObjectManipulator::performDragOperation(source, target, op1, op2, op3, flags, t);
}
bool QVSceneNode::allowReplace() { return true; }
void QVSceneNode::addToUndo(const KWString&, int) {}
bool QVSceneNode::deleteThis(QVChannelBase*) { return false; }
bool QVSceneNode::copy(QVChannelBase*) { return true; }
bool QVSceneNode::paste(QVChannelBase*) { return true; }
bool QVSceneNode::rename(QVChannelBase*, KWString*) { return true; }
QVChannelSceneNode* QVSceneNode::getRootChannel() const { return const_cast<QVChannelSceneNode*>(&_rootChannel); }
QVSceneNode* QVSceneNode::getSceneNode() { return this; }
const QVSceneNode* QVSceneNode::getSceneNodeConst() const { return this; }
QVFactoryBase* QVSceneNode::getFactoryBase() { return this; }
const QVFactoryBase* QVSceneNode::getFactoryBaseConst() const { return this; }

// --- 7 -------------------------------------------------------------------------------------

bool QVSceneNode::isSelected() const
{
    return _rootChannel.testFlag(kQVChannelFlagSelected) || _rootChannel.testFoldFlag(kQVSceneNodeFoldSelected);
}

void QVSceneNode::select() { _rootChannel.setFlag(kQVChannelFlagSelected); }

void QVSceneNode::deselect()
{
    _rootChannel.resetFlag(kQVChannelFlagSelected | kQVChannelFlagLastSelected);
    _rootChannel.resetFoldFlag(kQVSceneNodeFoldSelected);
    for (QVEffect* effect : _effects)
        if (effect)
            effect->deselect();
    for (QVBehavior* behavior : _behaviors)
        if (behavior)
            behavior->deselect();
}

void QVSceneNode::deselectEffectsAndBehaviors()
{
    _rootChannel.resetFoldFlag(kQVSceneNodeFoldSelected);
    for (QVEffect* effect : _effects)
        if (effect)
            effect->deselect();
    for (QVBehavior* behavior : _behaviors)
        if (behavior)
            behavior->deselect();
}

bool QVSceneNode::isAnyParentSelected() const
{
    if (!_parent)
        return false;
    if (_parent->getRootChannel()->testFlag(kQVChannelFlagSelected))
        return true;
    return _parent->isAnyParentSelected();
}

bool QVSceneNode::getSolo() const { return _rootChannel.isSolo(); }

void QVSceneNode::setSolo(bool on)
{
    _rootChannel.solo(on);
    for (QVSceneNode* child : _descendants)
        if (child)
            child->setSolo(on);
}

bool QVSceneNode::canIsolateInViewer() { return false; }
bool QVSceneNode::isLinkable() { return false; }
bool QVSceneNode::isLinked() { return _rootChannel.testFoldFlag(kQVSceneNodeFoldLinked); }
void QVSceneNode::link() {}
void QVSceneNode::unlink() { _rootChannel.resetFoldFlag(kQVSceneNodeFoldLinked); }
void QVSceneNode::lock() { QVObjectManipulator::lock(); }
void QVSceneNode::unlock() { QVObjectManipulator::unlock(); }
bool QVSceneNode::canBeExported() { return false; }
bool QVSceneNode::isFreezable() { return false; }
bool QVSceneNode::isFrozen() const { return _rootChannel.testFoldFlag(kQVSceneNodeFoldFrozen); }

void QVSceneNode::freeze()
{
    if (isFrozen())
        return;
    _rootChannel.setFoldFlag(kQVSceneNodeFoldFrozen);
    lock();
}

void QVSceneNode::unfreeze()
{
    if (!isFrozen())
        return;
    _rootChannel.resetFoldFlag(kQVSceneNodeFoldFrozen);
    unlock();
}

// --- 8 -------------------------------------------------------------------------------------

void QVSceneNode::renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag)
{
    QVObjectManipulator::renumberIDs(oldToNew, flag);
}
void QVSceneNode::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    QVObjectManipulator::updateReferenceIDs(oldToNew);
}
void QVSceneNode::updateLinkedIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    for (std::uint32_t& id : _linkedIDs) {
        auto it = oldToNew.find(id);
        if (it != oldToNew.end())
            id = it->second;
    }
}
void QVSceneNode::didFinishLoadingIntoScene() {}
void QVSceneNode::didFinishLoadingIntoPlexaEffect() {}

void QVSceneNode::didAddToScene(QVScene* scene)
{
    for (auto it = _behaviors.rbegin(); it != _behaviors.rend(); ++it)
        (*it)->didAddSceneNodeToScene(scene);
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it)
        (*it)->didAddSceneNodeToScene(scene);
}

void QVSceneNode::willRemoveFromScene(QVScene* scene)
{
    for (QVBehavior* behavior : _behaviors)
        behavior->willRemoveSceneNodeFromScene(scene);
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it)
        (*it)->willRemoveSceneNodeFromScene(scene);
}

void QVSceneNode::didUndoDeleteOfObject(QVObjectManipulator*) {}
void QVSceneNode::willDeleteChannel(QVChannelBase*) {}
void QVSceneNode::didUndoDeleteChannel(QVChannelBase*) {}
void QVSceneNode::didUndoLastChange() {}
void QVSceneNode::didChangeDisplayAspectRatio() {}
void QVSceneNode::didCreateCopyForCopyOnWrite() {}
void QVSceneNode::willDeleteFromScene(QVScene*) {}
void QVSceneNode::getOnScreenControls(std::vector<QVOnScreenControl*>&) {}

// --- 9 -------------------------------------------------------------------------------------

QVSceneNode* QVSceneNode::hitCheck(const KWVector2<float>&, const QVRenderState&, const VxCamera*,
                                   KWVector3<double>&, std::uint32_t)
{
    return nullptr;
}
bool QVSceneNode::hitCheck(const KWRect<double>&, const QVRenderState&, const VxCamera*) { return false; }
bool QVSceneNode::canHaveDescendants() const { return false; }
bool QVSceneNode::hasDescendants() const { return !_descendants.empty(); }
std::uint32_t QVSceneNode::numberOfDescendants() const { return static_cast<std::uint32_t>(_descendants.size()); }

QVObjectManipulator* QVSceneNode::getDescendantAtIndex(std::uint32_t index)
{
    std::uint32_t count = 0;
    for (QVEffect* effect : _effects) {
        if (count == index)
            return effect;
        ++count;
    }
    for (QVBehavior* behavior : _behaviors) {
        if (behavior->getRootChannel()->testFlag(kQVChannelFlagHidden))
            continue;
        if (count == index)
            return behavior;
        ++count;
    }
    return nullptr;
}

void QVSceneNode::addDescendantAfter(QVSceneNode*, QVSceneNode*) {}
void QVSceneNode::addDescendantBefore(QVSceneNode*, QVSceneNode*) {}
void QVSceneNode::removeDescendant(QVSceneNode*) {}
bool QVSceneNode::isSimulationGroup() { return canHaveDescendants(); }
QVSimulatedSystem* QVSceneNode::getSimulatedSystem() { return nullptr; }
QVSceneNodeList::iterator QVSceneNode::begin_descendants() { return _descendants.begin(); }
QVSceneNodeList::iterator QVSceneNode::end_descendants() { return _descendants.end(); }

// --- 10 ------------------------------------------------------------------------------------

void QVSceneNode::setIsMask()
{
    _flags |= kQVSceneNodeIsMask;
    _rootChannel.resetFlag(kQVChannelFlagNonMaskRoot);
}

void QVSceneNode::clearIsMask()
{
    _flags &= ~kQVSceneNodeIsMask;
    _rootChannel.setFlag(kQVChannelFlagNonMaskRoot);
}

bool QVSceneNode::hasMasks() const { return !_masks.empty(); }
bool QVSceneNode::shouldWrapTexture() { return true; }
std::uint32_t QVSceneNode::numberOfMasks() const { return static_cast<std::uint32_t>(_masks.size()); }
void QVSceneNode::addMaskAfter(QVSceneNode*, QVSceneNode*) {}
void QVSceneNode::addMaskBefore(QVSceneNode*, QVSceneNode*) {}
void QVSceneNode::removeMask(QVSceneNode*) {}
QVSceneNodeList::iterator QVSceneNode::masks_begin() { return _masks.begin(); }
QVSceneNodeList::iterator QVSceneNode::masks_end() { return _masks.end(); }

// --- 11 ------------------------------------------------------------------------------------

void QVSceneNode::setTimeOffset(const CMTime& offset, bool noAnnounce) { _rootChannel.setTimeOffset(offset, noAnnounce); }
KWTimeRange QVSceneNode::getTimeExtent() const { return _rootChannel.getTimeExtent(); }
void QVSceneNode::setTimeExtent(const KWTimeRange& extent, bool noAnnounce)
{
    _rootChannel.setTimeExtent(extent, noAnnounce);
}
CMTime QVSceneNode::globalToLocalTime(const CMTime& t) const { return _rootChannel.globalToLocalTime(t); }
CMTime QVSceneNode::localToGlobalTime(const CMTime& t) const { return _rootChannel.localToGlobalTime(t); }
double QVSceneNode::getVersion() const { return _version; }
void QVSceneNode::setVersion(double version) { _version = version; }
void QVSceneNode::localizeContent() {}
void QVSceneNode::setNameOfMaterialAtIndex(const KWString&, std::uint32_t) {}

// --- Tree ----------------------------------------------------------------------------------

void QVSceneNode::removeFromParent()
{
    if (_parent) {
        _parent->dirty();
        if (isMask())
            _parent->removeMask(this);
        else
            _parent->removeDescendant(this);
    } else if (_scene) {
        _scene->removeRootNode(this);
    }
    setScene(nullptr);
}

namespace {

QVSceneNodeList* siblingList(QVSceneNode* node)
{
    if (QVSceneNode* parent = node->getParent())
        return node->isMask() ? &parent->maskList() : &parent->descendantList();
    if (QVScene* scene = node->getScene())
        return &scene->getRootNodes();
    return nullptr;
}

} // namespace

QVSceneNode* QVSceneNode::getSuccessor()
{
    QVSceneNodeList* list = siblingList(this);
    if (!list)
        return nullptr;
    auto at = std::find(list->begin(), list->end(), this);
    if (at == list->end())
        return nullptr;
    ++at;
    if (at != list->end())
        return *at;
    return _parent ? _parent->getSuccessor() : nullptr;
}

QVSceneNode* QVSceneNode::getPredecessor()
{
    QVSceneNodeList* list = siblingList(this);
    if (!list)
        return nullptr;
    auto at = std::find(list->begin(), list->end(), this);
    if (at == list->end())
        return nullptr;
    if (at == list->begin())
        return _parent ? _parent->getPredecessor() : nullptr;
    return *std::prev(at);
}

QVSceneNode* QVSceneNode::getRootAncestor()
{
    QVSceneNode* node = this;
    while (node->_parent)
        node = node->_parent;
    return node;
}

QVSceneNode* QVSceneNode::getCommonAncestor(QVSceneNode* other, bool fromParents)
{
    if (!other)
        return nullptr;
    auto chain = [fromParents](QVSceneNode* node) {
        std::vector<QVSceneNode*> nodes;
        for (QVSceneNode* n = fromParents ? node->_parent : node; n; n = n->_parent)
            nodes.push_back(n);
        return nodes;
    };
    std::vector<QVSceneNode*> a = chain(this);
    std::vector<QVSceneNode*> b = chain(other);
    QVSceneNode* common = nullptr;
    auto ia = a.rbegin();
    auto ib = b.rbegin();
    while (ia != a.rend() && ib != b.rend() && *ia == *ib) {
        common = *ia;
        ++ia;
        ++ib;
    }
    return common;
}

bool QVSceneNode::isDescendantOf(const QVSceneNode* other) const
{
    for (QVSceneNode* n = _parent; n; n = n->_parent)
        if (n == other)
            return true;
    return false;
}

bool QVSceneNode::isDescendantOf360Group() const { return false; }

KWColorSpaceHandle QVSceneNode::getWorkingColorSpace() const
{
    if (_scene)
        return _scene->getWorkingColorSpace();
    return KWGetWorkingColorSpace();
}

double QVSceneNode::getBlendingGamma() const
{
    if (_scene)
        return _scene->getBlendingGamma();
    return KWRenderModel::getDefaultBlendingGamma();
}

double QVSceneNode::getScenePixelAspectRatio() const { return _scene ? _scene->getPixelAspectRatio() : 1.0; }

// --- Linked objects ------------------------------------------------------------------------

void QVSceneNode::addLinkedID(std::uint32_t id) { _linkedIDs.push_back(id); }

void QVSceneNode::removeLinkedID(std::uint32_t id)
{
    auto at = std::find(_linkedIDs.begin(), _linkedIDs.end(), id);
    if (at != _linkedIDs.end())
        _linkedIDs.erase(at);
}

void QVSceneNode::removeFromLinked() { _linkedIDs.clear(); }

// --- Lists ---------------------------------------------------------------------------------

QVSceneNodeList::iterator QVSceneNode::placeInList(QVSceneNodeList& list, QVSceneNodeList::iterator position,
                                                   QVSceneNode* node)
{
    auto at = list.insert(position, node);
    if (node)
        node->_listPosition = at;
    return at;
}

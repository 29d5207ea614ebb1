#include <Talvex/Effects/QVEffect.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRenderModel.h>
#include <paramlink/QVChannelBase.h>

QVEffect::QVEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory), _rootChannel(name, nullptr, takeObjectID(objectID), 0)
{
    _rootChannel.setManipulator(this);
}

QVEffect::QVEffect(const QVEffect& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source), QVImageNode(source), _rootChannel(source._rootChannel, nullptr),
      _version(source._version)
{
    _rootChannel.setManipulator(this);
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVEffect::~QVEffect() = default;

QVChannelObjectRoot* QVEffect::getRootChannel() const { return const_cast<QVChannelObjectRoot*>(&_rootChannel); }

QVSceneNode* QVEffect::getSceneNode() { return _owner; }

QVManipulatorScene* QVEffect::getScene() const { return getOwnerScene(); }

QVScene* QVEffect::getOwnerScene() const { return _owner ? _owner->getScene() : nullptr; }

QVObjectManipulator* QVEffect::getObjectManipulator() { return this; }

QVImageNode* QVEffect::getImageNode() { return this; }

bool QVEffect::isActiveAtTime(const CMTime& t, bool checkAncestors, bool checkSolo, bool checkEnabled) const
{
    if (_owner && (_owner->getFlags() & kQVSceneNodeEffectsOff))
        return false;
    return QVObjectManipulator::isActiveAtTime(t, checkAncestors, checkSolo, checkEnabled);
}

bool QVEffect::didAddToNode(QVSceneNode*, bool) { return true; }
void QVEffect::willRemove() {}
bool QVEffect::canAddToSceneNode(QVSceneNode*) { return true; }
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

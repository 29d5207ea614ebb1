#include <Talvex/Behaviors/QVBehavior.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelBase.h>

QVBehavior::QVBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory), _rootChannel(name, nullptr, takeObjectID(objectID), 0)
{
    _rootChannel.setBehavior(this);
}

QVBehavior::QVBehavior(const QVBehavior& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source), _rootChannel(source._rootChannel, nullptr), _initialized(source._initialized)
{
    _rootChannel.setBehavior(this);
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVBehavior::~QVBehavior() = default;

void QVBehavior::finishInitializing()
{
    QVObjectManipulator::finishInitializing();
    _initialized = true;
}

QVChannelBehaviorRoot* QVBehavior::getRootChannel() const { return const_cast<QVChannelBehaviorRoot*>(&_rootChannel); }

QVSceneNode* QVBehavior::getSceneNode() { return _owner; }

QVManipulatorScene* QVBehavior::getScene() const { return getOwnerScene(); }

QVScene* QVBehavior::getOwnerScene() const { return _owner ? _owner->getScene() : nullptr; }

void QVBehavior::didAddToNode(QVSceneNode*) {}
void QVBehavior::didInsert(QVSceneNode*, QVBehavior*) {}
void QVBehavior::willRemove() {}
void QVBehavior::willDeleteObject(QVObjectManipulator*) {}
void QVBehavior::didUndoDeleteOfObject(QVObjectManipulator*) {}
void QVBehavior::didUndoLastChange() {}
void QVBehavior::willDeleteChannel(QVChannelBase*) {}
void QVBehavior::didUndoDeleteChannel(QVChannelBase*) {}
void QVBehavior::sceneNodeDidLoad() {}
void QVBehavior::didAddSceneNodeToScene(QVScene*) {}
void QVBehavior::willRemoveSceneNodeFromScene(QVScene*) {}
bool QVBehavior::canAddToSceneNode(QVSceneNode*) { return true; }
bool QVBehavior::canReferenceBehavior(const QVObjectManipulator*) { return true; }
void QVBehavior::willReset() {}
void QVBehavior::reset() {}
void QVBehavior::willBake(KWTimeRange&) { _baking = true; }
void QVBehavior::didBake() { _baking = false; }
bool QVBehavior::canBake() { return true; }

KWTimeRange QVBehavior::getTimeExtent() const { return _rootChannel.getTimeExtent(); }

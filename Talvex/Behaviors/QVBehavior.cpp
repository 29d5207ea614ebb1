#include <Talvex/Behaviors/QVBehavior.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVFactory.h>

namespace {

enum : std::uint32_t {
    kBhBehaviorElement = 69,
    kBhBehaviorName = 110,
    kBhBehaviorID = 111,
    kBhBehaviorFactoryID = 113,
};

} // namespace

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

void QVBehavior::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVBehaviorScope);
    stream.startElement(kBhBehaviorElement);
    stream.writeAttribute(kBhBehaviorName, _rootChannel.getName());
    stream.writeAttribute(kBhBehaviorID, _rootChannel.getID());
    // Per-file factory numbers differ between files of one state.
    if (!stream.isHashStream())
        if (QVFactory* factory = getFactory())
            stream.writeAttribute(kBhBehaviorFactoryID, factory->fileRefID());
    stream.popScope();
}

void QVBehavior::writeBody(KWSerializerWriteStream& stream, bool, bool, bool c)
{
    stream.pushScope(QVBehaviorScope);
    _rootChannel.writeBody(stream, false, true, c);
    stream.popScope();
}

void QVBehavior::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVObjectManipulator::markFactoriesForSerialization(stream, flag);
    _rootChannel.markChannelFactoriesForSerialization(stream);
}

bool QVBehavior::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVBehaviorScope);
    return _rootChannel.parseBegin(stream);
}

bool QVBehavior::parseEnd(KWSerializerReadStream& stream) { return _rootChannel.parseEnd(stream); }

bool QVBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    return _rootChannel.parseElement(stream, element);
}

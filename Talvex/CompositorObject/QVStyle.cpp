#include <Talvex/CompositorObject/QVStyle.h>

#include <paramlink/QVChannelBase.h>

QVStyle::QVStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory), _rootChannel(name, nullptr, takeObjectID(objectID), 0)
{
    _rootChannel.setManipulator(this);
}

QVStyle::QVStyle(const QVStyle& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source), _rootChannel(source._rootChannel, nullptr)
{
    _rootChannel.setManipulator(this);
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVStyle::~QVStyle() = default;

QVChannelObjectRoot* QVStyle::getRootChannel() const { return const_cast<QVChannelObjectRoot*>(&_rootChannel); }

bool QVStyle::canAddToSceneNode(QVSceneNode*) { return true; }

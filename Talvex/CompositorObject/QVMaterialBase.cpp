#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <paramlink/QVChannelBase.h>

QVMaterialBase::QVMaterialBase(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory), _rootChannel(name, nullptr, takeObjectID(objectID), 0)
{
    _rootChannel.setManipulator(this);
}

QVMaterialBase::QVMaterialBase(const QVMaterialBase& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source), _rootChannel(source._rootChannel, nullptr)
{
    _rootChannel.setManipulator(this);
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVMaterialBase::~QVMaterialBase() = default;

void QVMaterialBase::finishInitializing() {}

QVChannelObjectRoot* QVMaterialBase::getRootChannel() const { return const_cast<QVChannelObjectRoot*>(&_rootChannel); }

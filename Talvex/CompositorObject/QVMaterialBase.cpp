#include <Talvex/CompositorObject/QVMaterialBase.h>

QVMaterialBase::QVMaterialBase(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory, name, objectID)
{
}

QVMaterialBase::QVMaterialBase(const QVMaterialBase& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source, copyFlags)
{
}

QVMaterialBase::~QVMaterialBase() = default;

void QVMaterialBase::finishInitializing() {}

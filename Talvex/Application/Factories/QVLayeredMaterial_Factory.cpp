/*
 * Makes and copies layered materials, offering each operation once with the general object type
 * and once with the material type; getInstance makes the factory itself on demand.
 */
#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>

#include <mutex>

namespace {

const QVCoreFactoryTexts kLayeredMaterialTexts{
    .descriptionKey = "Material Short Desc",
    .libraryIconName = "LibraryMaterialIcon",
};

} // namespace

QVLayeredMaterial_Factory* QVLayeredMaterial_Factory::_instance = nullptr;

QVLayeredMaterial_Factory* QVLayeredMaterial_Factory::getInstance()
{
    static std::mutex made;
    // Held across both test and assignment, so two first callers cannot each make a factory. The
    // mutex is not recursive: the constructor must not call getInstance. If construction throws,
    // the pointer stays null and a later call tries again.
    std::lock_guard<std::mutex> lock(made);
    if (!_instance)
        _instance = new QVLayeredMaterial_Factory(KWUUID{0xAEE0A639u, 0x27494ED1u, 0x9A9667C9u, 0xF83BADFDu},
                                                  KWUUID{0xC6D070A0u, 0xAA1E4B42u, 0x9693FADDu, 0xA2FF9889u}, 0);
    return _instance;
}

QVLayeredMaterial_Factory::QVLayeredMaterial_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVMaterialFactory>(kLayeredMaterialTexts, classID, parentID, flags)
{
}

QVLayeredMaterial_Factory::~QVLayeredMaterial_Factory() = default;

QVFactoryBase* QVLayeredMaterial_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVLayeredMaterial>(this, name, objectID);
}

QVMaterialBase* QVLayeredMaterial_Factory::createMaterial(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVLayeredMaterial>(this, name, objectID);
}

QVFactoryBase* QVLayeredMaterial_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVLayeredMaterial>(source, copyFlags);
}

// Answers null whatever the source; createMaterialInstance does the same.
QVFactoryBase* QVLayeredMaterial_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVMaterialBase* QVLayeredMaterial_Factory::createMaterialCopy(QVMaterialBase* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVLayeredMaterial>(source, copyFlags);
}

QVMaterialBase* QVLayeredMaterial_Factory::createMaterialInstance(QVMaterialBase*) { return nullptr; }

QVMaterialBase* QVLayeredMaterial_Factory::createMaterialCopy(QVMaterialBase* source)
{
    // Copying without flags means flags 0: createMaterialCopy(m) becomes createMaterialCopy(m, 0),
    // which calls QVCopyObject with 0.
    return createMaterialCopy(source, 0);
}

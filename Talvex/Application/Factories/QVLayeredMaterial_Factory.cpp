#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>

namespace {

constexpr const char* kDescriptionKey = "Material Short Desc";
constexpr std::uint32_t kNoIconID = 0xFFFFFFFFu;

} // namespace

QVLayeredMaterial_Factory* QVLayeredMaterial_Factory::_instance = nullptr;

QVLayeredMaterial_Factory::QVLayeredMaterial_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVMaterialFactory(classID, parentID, flags), KWSingleton(0)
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

QVFactoryBase* QVLayeredMaterial_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVMaterialBase* QVLayeredMaterial_Factory::createMaterialCopy(QVMaterialBase* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVLayeredMaterial>(source, copyFlags);
}

QVMaterialBase* QVLayeredMaterial_Factory::createMaterialInstance(QVMaterialBase*) { return nullptr; }

QVMaterialBase* QVLayeredMaterial_Factory::createMaterialCopy(QVMaterialBase* source)
{
    return createMaterialCopy(source, 0);
}

KWString QVLayeredMaterial_Factory::description() const { return QVLocalizedString(kDescriptionKey); }
KWString QVLayeredMaterial_Factory::unlocalizedDescription() const { return kDescriptionKey; }
KWString QVLayeredMaterial_Factory::manufacturer() const { return "Orvane"; }
int QVLayeredMaterial_Factory::version() const { return 1; }
int QVLayeredMaterial_Factory::revision() const { return 0; }
const char* QVLayeredMaterial_Factory::getBundleID() const { return QVTalvexBundleID(); }
KWString QVLayeredMaterial_Factory::getIconNameInternal() const { return {}; }
KWString QVLayeredMaterial_Factory::getIconNameBWInternal() const { return {}; }
std::uint32_t QVLayeredMaterial_Factory::getIconIDInternal() const { return kNoIconID; }
KWString QVLayeredMaterial_Factory::getLibraryIconNameInternal() const { return "LibraryMaterialIcon"; }

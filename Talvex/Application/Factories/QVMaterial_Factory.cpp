#include <Talvex/Application/Factories/QVMaterial_Factory.h>

namespace {

// No description: the abstract type has no text of its own.
const QVCoreFactoryTexts kMaterialRootTexts{
    .iconName = "M_LayersList_ObjectIconColor-MissingObject",
    .iconNameBW = "M_LayersList_ObjectIconGrey-MissingObject",
    .iconID = 18,
};

} // namespace

QVMaterial_Factory* QVMaterial_Factory::_instance = nullptr;

QVMaterial_Factory::QVMaterial_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVFactory>(kMaterialRootTexts, classID, parentID, flags)
{
}

QVMaterial_Factory::~QVMaterial_Factory() = default;

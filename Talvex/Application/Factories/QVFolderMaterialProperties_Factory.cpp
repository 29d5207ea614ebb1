/*
 * Defines the material properties channel factory, which adds no behaviour of its own here to the
 * shared template.
 */
#include <Talvex/Application/Factories/QVFolderMaterialProperties_Factory.h>

#include <Talvex/CompositorObject/QVFolderMaterialProperties.h>

QVFolderMaterialProperties_Factory* QVFolderMaterialProperties_Factory::_instance = nullptr;

// The bare base name works because the template arguments are fixed in the header.
QVFolderMaterialProperties_Factory::QVFolderMaterialProperties_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                                       std::uint32_t flags)
    : QVCoreChannelFactory(classID, parentID, flags)
{
}

QVFolderMaterialProperties_Factory::~QVFolderMaterialProperties_Factory() = default;

/*
 * Ties QVSphere to the shared scene-node factory template; its icons and icon ID are the same as
 * those of QVSolid_Factory.
 */
#include <Talvex/Application/Factories/QVSphere_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVSphere.h>

namespace {

// The description is shown as it is, in every language.
const QVCoreFactoryTexts kSphereTexts{
    .descriptionKey = "Sphere Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
    .localizedDescription = false,
    .objectClassName = "QVSphere",
};

} // namespace

// Of the copy methods emitted here, createCopy also clones the source's behaviours and effects,
// while createNodeCopy does not; both return null for a source that is not a QVSphere.
template class QVSceneNodeFactoryT<QVSphere>;

QVSphere_Factory* QVSphere_Factory::_instance = nullptr;

QVSphere_Factory::QVSphere_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kSphereTexts, classID, parentID, flags)
{
}

QVSphere_Factory::~QVSphere_Factory() = default;

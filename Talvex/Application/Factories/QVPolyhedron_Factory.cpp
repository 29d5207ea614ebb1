/*
 * Feeds polyhedron texts and the QVPolyhedron type to the prototype-based scene-node factory.
 */
#include <Talvex/Application/Factories/QVPolyhedron_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVPolyhedron.h>

namespace {

// The description is shown as it is, in every language.
const QVCoreFactoryTexts kPolyhedronTexts{
    .descriptionKey = "Polyhedron Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
    .localizedDescription = false,
    .objectClassName = "QVPolyhedron",
};

} // namespace

// Needs the complete QVPolyhedron and the prototype header above it, since the template's members
// are compiled at this point. Moving it to a place with only the forward declaration would break
// the build.
template class QVSceneNodeFactoryT<QVPolyhedron>;

QVPolyhedron_Factory* QVPolyhedron_Factory::_instance = nullptr;

QVPolyhedron_Factory::QVPolyhedron_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kPolyhedronTexts, classID, parentID, flags)
{
}

QVPolyhedron_Factory::~QVPolyhedron_Factory() = default;

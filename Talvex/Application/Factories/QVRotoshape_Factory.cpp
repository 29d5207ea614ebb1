/*
 * Ties QVRotoshape to the shared scene-node factory template and supplies its texts, including a
 * library icon.
 */
#include <Talvex/Application/Factories/QVRotoshape_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

namespace {

const QVCoreFactoryTexts kRotoshapeTexts{
    .descriptionKey = "Rotoshape Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-SplineShape",
    .iconNameBW = "M_LayersList_ObjectIconGrey-SplineShape",
    .iconID = 14,
    .libraryIconName = "M_Library_Shape_Icon",
    .objectClassName = "QVRotoshape",
};

} // namespace

// If QVRotoshape derives from QVTransformNode, the create emitted here also rebuilds the prototype
// when its built-in motion-to-forces behaviour no longer matches what the running application
// offers.
template class QVSceneNodeFactoryT<QVRotoshape>;

QVRotoshape_Factory* QVRotoshape_Factory::_instance = nullptr;

QVRotoshape_Factory::QVRotoshape_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kRotoshapeTexts, classID, parentID, flags)
{
}

QVRotoshape_Factory::~QVRotoshape_Factory() = default;

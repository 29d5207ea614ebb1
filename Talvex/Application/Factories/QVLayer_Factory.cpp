/*
 * Supplies the texts and icons of the layer factory and generates its scene-node template code.
 */
#include <Talvex/Application/Factories/QVLayer_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVLayer.h>

namespace {

// Icons and iconID equal those of the group factory; only the description key and the class name
// set the two apart.
const QVCoreFactoryTexts kLayerTexts{
    .descriptionKey = "Layer Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-3DGroup",
    .iconNameBW = "M_LayersList_ObjectIconGrey-3DGroup",
    .iconID = 0,
    .objectClassName = "QVLayer",
};

} // namespace

template class QVSceneNodeFactoryT<QVLayer>;

QVLayer_Factory* QVLayer_Factory::_instance = nullptr;

QVLayer_Factory::QVLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kLayerTexts, classID, parentID, flags)
{
}

QVLayer_Factory::~QVLayer_Factory() = default;

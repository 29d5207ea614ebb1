/*
 * Supplies the texts and icons of the image element factory and generates its scene-node template
 * code for QVImageElement.
 */
#include <Talvex/Application/Factories/QVImageElement_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVImageElement.h>

namespace {

// Designated initialisers must follow the declaration order of QVCoreFactoryTexts; libraryIconName
// is left out here and keeps its default.
const QVCoreFactoryTexts kImageElementTexts{
    .descriptionKey = "Image Element Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Movie",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Movie",
    .iconID = 4,
    .objectClassName = "QVImageElement",
};

} // namespace

template class QVSceneNodeFactoryT<QVImageElement>;

QVImageElement_Factory* QVImageElement_Factory::_instance = nullptr;

QVImageElement_Factory::QVImageElement_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kImageElementTexts, classID, parentID, flags)
{
}

QVImageElement_Factory::~QVImageElement_Factory() = default;

/*
 * Supplies the texts and icons of the image generator factory, including a library icon, and
 * generates its scene-node template code.
 */
#include <Talvex/Application/Factories/QVImageGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

namespace {

// The entries must stay in the declaration order of QVCoreFactoryTexts, so a new one cannot simply
// be added at the end.
const QVCoreFactoryTexts kImageGeneratorTexts{
    .descriptionKey = "Generator Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
    .objectClassName = "QVImageGenerator",
};

} // namespace

template class QVSceneNodeFactoryT<QVImageGenerator>;

QVImageGenerator_Factory* QVImageGenerator_Factory::_instance = nullptr;

QVImageGenerator_Factory::QVImageGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kImageGeneratorTexts, classID, parentID, flags)
{
}

QVImageGenerator_Factory::~QVImageGenerator_Factory() = default;

/*
 * Supplies the texts and icons of the image environment factory and generates its scene-node
 * template code.
 */
#include <Talvex/Application/Factories/QVImageEnvironment_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>

namespace {

// The two icon names and the number 17 are the same as in the image generator factory, but no
// library icon is set, so that field keeps its default.
const QVCoreFactoryTexts kImageEnvironmentTexts{
    .descriptionKey = "Environment Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .objectClassName = "QVImageEnvironment",
};

} // namespace

template class QVSceneNodeFactoryT<QVImageEnvironment>;

QVImageEnvironment_Factory* QVImageEnvironment_Factory::_instance = nullptr;

QVImageEnvironment_Factory::QVImageEnvironment_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kImageEnvironmentTexts, classID, parentID, flags)
{
}

QVImageEnvironment_Factory::~QVImageEnvironment_Factory() = default;

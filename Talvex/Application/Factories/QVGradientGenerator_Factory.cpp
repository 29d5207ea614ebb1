/*
 * Supplies the texts of the gradient generator factory and generates its scene-node template code.
 */
#include <Talvex/Application/Factories/QVGradientGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVGradientGenerator.h>

namespace {

// The description key is shared with the plug-in and image generator factories, so changing its
// text affects all three; the icon fields keep their defaults.
const QVCoreFactoryTexts kGradientGeneratorTexts{
    .descriptionKey = "Generator Short Desc",
    .objectClassName = "QVGradientGenerator",
};

} // namespace

template class QVSceneNodeFactoryT<QVGradientGenerator>;

QVGradientGenerator_Factory* QVGradientGenerator_Factory::_instance = nullptr;

QVGradientGenerator_Factory::QVGradientGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kGradientGeneratorTexts, classID, parentID, flags)
{
}

QVGradientGenerator_Factory::~QVGradientGenerator_Factory() = default;

/*
 * Supplies the texts of the gradient environment factory and generates its scene-node template
 * code; no icon is named, so the icon fields keep their defaults.
 */
#include <Talvex/Application/Factories/QVGradientEnvironment_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVGradientEnvironment.h>

namespace {

// The description is shown as it is, in every language.
const QVCoreFactoryTexts kGradientEnvironmentTexts{
    .descriptionKey = "Environment",
    .localizedDescription = false,
    .objectClassName = "QVGradientEnvironment",
};

} // namespace

// Instantiated after the include of QVGradientEnvironment, which the factory's header only
// forward-declares.
template class QVSceneNodeFactoryT<QVGradientEnvironment>;

QVGradientEnvironment_Factory* QVGradientEnvironment_Factory::_instance = nullptr;

QVGradientEnvironment_Factory::QVGradientEnvironment_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kGradientEnvironmentTexts, classID, parentID, flags)
{
}

QVGradientEnvironment_Factory::~QVGradientEnvironment_Factory() = default;

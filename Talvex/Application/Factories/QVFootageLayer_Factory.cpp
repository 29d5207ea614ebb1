/*
 * Supplies the texts of the footage layer factory and generates its shared scene-node template
 * code for QVFootageLayer.
 */
#include <Talvex/Application/Factories/QVFootageLayer_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>

namespace {

// No icon by number: iconID keeps its default, kNoIconID.
const QVCoreFactoryTexts kFootageLayerTexts{
    .descriptionKey = "Footage Layer Short Desc",
    .objectClassName = "QVFootageLayer",
};

} // namespace

// Generates the template's members here, where QVFootageLayer is a complete type; the factory's
// header only forward-declares it.
template class QVSceneNodeFactoryT<QVFootageLayer>;

QVFootageLayer_Factory* QVFootageLayer_Factory::_instance = nullptr;

QVFootageLayer_Factory::QVFootageLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kFootageLayerTexts, classID, parentID, flags)
{
}

QVFootageLayer_Factory::~QVFootageLayer_Factory() = default;

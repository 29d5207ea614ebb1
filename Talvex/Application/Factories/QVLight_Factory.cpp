/*
 * Supplies the out-of-line parts of the light factory: its descriptive texts, the shared instance
 * pointer and the template code that makes QVLight objects.
 */
#include <Talvex/Application/Factories/QVLight_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVLight.h>

namespace {

const QVCoreFactoryTexts kLightTexts{
    .descriptionKey = "Light Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Light",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Light",
    .iconID = 22,
    .objectClassName = "QVLight",
};

} // namespace

// Emits the template's members here, where QVLight is a complete type; the factory's header only
// forward-declares it.
template class QVSceneNodeFactoryT<QVLight>;

QVLight_Factory* QVLight_Factory::_instance = nullptr;

QVLight_Factory::QVLight_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kLightTexts, classID, parentID, flags)
{
}

QVLight_Factory::~QVLight_Factory() = default;

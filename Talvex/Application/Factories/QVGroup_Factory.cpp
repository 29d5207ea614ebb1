/*
 * Supplies the texts and icons of the group factory and generates its scene-node template code.
 */
#include <Talvex/Application/Factories/QVGroup_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVGroup.h>

namespace {

// The 0 has to be written out: an omitted iconID would become kNoIconID. The layer factory uses
// the same icons and number.
const QVCoreFactoryTexts kGroupTexts{
    .descriptionKey = "Group Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-3DGroup",
    .iconNameBW = "M_LayersList_ObjectIconGrey-3DGroup",
    .iconID = 0,
    .objectClassName = "QVGroup",
};

} // namespace

template class QVSceneNodeFactoryT<QVGroup>;

QVGroup_Factory* QVGroup_Factory::_instance = nullptr;

QVGroup_Factory::QVGroup_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kGroupTexts, classID, parentID, flags)
{
}

QVGroup_Factory::~QVGroup_Factory() = default;

/*
 * Supplies the texts of the footage factory and generates the scene-node template code behind it.
 */
#include <Talvex/Application/Factories/QVFootage_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVFootage.h>

namespace {

// No icon by number: iconID keeps its default, kNoIconID.
const QVCoreFactoryTexts kFootageTexts{
    .descriptionKey = "Footage Short Desc",
    .objectClassName = "QVFootage",
};

} // namespace

// Needs the full QVFootage definition from the include above, since the factory's own header gives
// only a forward declaration.
template class QVSceneNodeFactoryT<QVFootage>;

QVFootage_Factory* QVFootage_Factory::_instance = nullptr;

QVFootage_Factory::QVFootage_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kFootageTexts, classID, parentID, flags)
{
}

QVFootage_Factory::~QVFootage_Factory() = default;

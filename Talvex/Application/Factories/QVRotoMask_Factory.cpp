/*
 * Ties QVRotoMask to the shared scene-node factory template and supplies the texts that describe
 * it.
 */
#include <Talvex/Application/Factories/QVRotoMask_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRotoMask.h>

namespace {

// create passes objectClassName on for its timer labels; left out as null, the labels would read
// "QVSceneNode" instead of "QVRotoMask".
const QVCoreFactoryTexts kRotoMaskTexts{
    .descriptionKey = "Rotoshape Mask Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-SplineShapeMask",
    .iconNameBW = "M_LayersList_ObjectIconGrey-SplineShapeMask",
    .iconID = 15,
    .objectClassName = "QVRotoMask",
};

} // namespace

template class QVSceneNodeFactoryT<QVRotoMask>;

QVRotoMask_Factory* QVRotoMask_Factory::_instance = nullptr;

QVRotoMask_Factory::QVRotoMask_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kRotoMaskTexts, classID, parentID, flags)
{
}

QVRotoMask_Factory::~QVRotoMask_Factory() = default;

/*
 * Ties QVRig to the shared scene-node factory template, which builds one prototype rig and copies
 * it for each create call.
 */
#include <Talvex/Application/Factories/QVRig_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRig.h>

namespace {

const QVCoreFactoryTexts kRigTexts{
    .descriptionKey = "Rig Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Rig",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Rig",
    .iconID = 31,
    .objectClassName = "QVRig",
};

} // namespace

template class QVSceneNodeFactoryT<QVRig>;

// The constructor below does not set this pointer, so building a factory is not enough to make it
// reachable here.
QVRig_Factory* QVRig_Factory::_instance = nullptr;

QVRig_Factory::QVRig_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kRigTexts, classID, parentID, flags)
{
}

QVRig_Factory::~QVRig_Factory() = default;

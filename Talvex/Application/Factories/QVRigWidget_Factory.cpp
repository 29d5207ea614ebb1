/*
 * Sets up QVSceneNodeFactoryT for QVRigWidget: the constructor passes on the texts, and the
 * template does the creating and copying.
 */
#include <Talvex/Application/Factories/QVRigWidget_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

namespace {

const QVCoreFactoryTexts kRigWidgetTexts{
    .descriptionKey = "Rig Widget Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-RigSlider",
    .iconNameBW = "M_LayersList_ObjectIconGrey-RigSlider",
    .iconID = 32,
    .objectClassName = "QVRigWidget",
};

} // namespace

// Both includes must come before this line: QVSceneNodePrototype.h defines the members emitted
// here, and QVRigWidget.h completes the type they construct and copy.
template class QVSceneNodeFactoryT<QVRigWidget>;

QVRigWidget_Factory* QVRigWidget_Factory::_instance = nullptr;

QVRigWidget_Factory::QVRigWidget_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kRigWidgetTexts, classID, parentID, flags)
{
}

QVRigWidget_Factory::~QVRigWidget_Factory() = default;

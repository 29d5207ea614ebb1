/*
 * Binds the generic prototype-copying factory to QVRigWidgetAspectRatio by giving it display
 * texts, emitted template members and a constructor.
 */
#include <Talvex/Application/Factories/QVRigWidgetAspectRatio_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>

namespace {

// The description key is the same one QVRigWidget_Factory uses, so objectClassName tells the two
// apart in timer records, with labels such as "Create QVRigWidgetAspectRatio scene node".
const QVCoreFactoryTexts kRigWidgetAspectRatioTexts{
    .descriptionKey = "Rig Widget Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-MissingObject",
    .iconNameBW = "M_LayersList_ObjectIconGrey-MissingObject",
    .iconID = 18,
    .objectClassName = "QVRigWidgetAspectRatio",
};

} // namespace

template class QVSceneNodeFactoryT<QVRigWidgetAspectRatio>;

QVRigWidgetAspectRatio_Factory* QVRigWidgetAspectRatio_Factory::_instance = nullptr;

QVRigWidgetAspectRatio_Factory::QVRigWidgetAspectRatio_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kRigWidgetAspectRatioTexts, classID, parentID, flags)
{
}

QVRigWidgetAspectRatio_Factory::~QVRigWidgetAspectRatio_Factory() = default;

/*
 * Binds the scene-node factory template to QVCamera and supplies the camera's description, icons
 * and class name.
 */
#include <Talvex/Application/Factories/QVCamera_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVCamera.h>

namespace {

const QVCoreFactoryTexts kCameraTexts{
    .descriptionKey = "Camera Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Camera",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Camera",
    .iconID = 21,
    .objectClassName = "QVCamera",
};

} // namespace

// The template's members are generated here, with QVCamera complete; dropping the QVCamera include
// would leave just the forward declaration.
template class QVSceneNodeFactoryT<QVCamera>;

QVCamera_Factory* QVCamera_Factory::_instance = nullptr;

QVCamera_Factory::QVCamera_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kCameraTexts, classID, parentID, flags)
{
}

QVCamera_Factory::~QVCamera_Factory() = default;

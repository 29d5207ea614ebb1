/*
 * Supplies the texts and icons of the image mask factory and generates its scene-node template
 * code.
 */
#include <Talvex/Application/Factories/QVImageMask_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVImageMask.h>

namespace {

const QVCoreFactoryTexts kImageMaskTexts{
    .descriptionKey = "Image Mask Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-ImageMask",
    .iconNameBW = "M_LayersList_ObjectIconGrey-ImageMask",
    .iconID = 16,
    .objectClassName = "QVImageMask",
};

} // namespace

// Generates all ordinary members of the template for QVImageMask, used or not, so the type must be
// complete at this point.
template class QVSceneNodeFactoryT<QVImageMask>;

QVImageMask_Factory* QVImageMask_Factory::_instance = nullptr;

QVImageMask_Factory::QVImageMask_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kImageMaskTexts, classID, parentID, flags)
{
}

QVImageMask_Factory::~QVImageMask_Factory() = default;

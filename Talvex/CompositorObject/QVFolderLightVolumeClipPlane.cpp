#include <Talvex/CompositorObject/QVFolderLightVolumeClipPlane.h>

#include <Talvex/CompositorObject/QVElement.h>

QVFolderLightVolumeClipPlane::~QVFolderLightVolumeClipPlane() = default;

QVChannelBase* QVFolderLightVolumeClipPlane::clone() const { return new QVFolderLightVolumeClipPlane(*this, nullptr); }

bool QVFolderLightVolumeClipPlane::canReferenceObject(const QVObjectManipulator* object) const
{
    // The element's own test does not change it; it is only not const.
    auto* element = const_cast<QVElement*>(dynamic_cast<const QVElement*>(object));
    if (!element || !element->isValidLightClipPlane())
        return false;
    return QVChanTransformNodeRef::canReferenceObject(object);
}

#include <Talvex/CompositorObject/QVFolderLightVolumeClipPlane.h>

#include <Talvex/CompositorObject/QVElement.h>

QVFolderLightVolumeClipPlane::~QVFolderLightVolumeClipPlane() = default;

QVChannelBase* QVFolderLightVolumeClipPlane::clone() const { return new QVFolderLightVolumeClipPlane(*this, nullptr); }

bool QVFolderLightVolumeClipPlane::canReferenceObject(const QVObjectManipulator* object) const
{
    if (!object || !dynamic_cast<const QVElement*>(object))
        return false;
    return QVChanTransformNodeRef::canReferenceObject(object);
}

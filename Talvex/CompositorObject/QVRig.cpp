#include <Talvex/CompositorObject/QVRig.h>

QVRig::QVRig(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVRig::QVRig(const QVRig& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVRig::~QVRig() = default;

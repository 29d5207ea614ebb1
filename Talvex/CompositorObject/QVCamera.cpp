#include <Talvex/CompositorObject/QVCamera.h>

QVCamera::QVCamera(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransformNode(factory, name, objectID)
{
}

QVCamera::QVCamera(const QVCamera& source, std::uint32_t copyFlags)
    : QVTransformNode(source, copyFlags)
{
}

QVCamera::~QVCamera() = default;

#include <Talvex/CompositorObject/QVImageMask.h>

QVImageMask::QVImageMask(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVImageMask::QVImageMask(const QVImageMask& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVImageMask::~QVImageMask() = default;

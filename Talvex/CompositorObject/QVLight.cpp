#include <Talvex/CompositorObject/QVLight.h>

QVLight::QVLight(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransformNode(factory, name, objectID)
{
}

QVLight::QVLight(const QVLight& source, std::uint32_t copyFlags)
    : QVTransformNode(source, copyFlags)
{
}

QVLight::~QVLight() = default;

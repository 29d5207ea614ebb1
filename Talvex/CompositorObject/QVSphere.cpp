#include <Talvex/CompositorObject/QVSphere.h>

QVSphere::QVSphere(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSolid(factory, name, objectID)
{
}

QVSphere::QVSphere(const QVSphere& source, std::uint32_t copyFlags)
    : QVSolid(source, copyFlags)
{
}

QVSphere::~QVSphere() = default;

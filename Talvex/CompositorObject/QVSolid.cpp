#include <Talvex/CompositorObject/QVSolid.h>

QVSolid::QVSolid(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageGenerator(factory, name, objectID)
{
}

QVSolid::QVSolid(const QVSolid& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags)
{
}

QVSolid::~QVSolid() = default;

#include <Talvex/CompositorObject/QVPolyhedron.h>

QVPolyhedron::QVPolyhedron(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSolid(factory, name, objectID)
{
}

QVPolyhedron::QVPolyhedron(const QVPolyhedron& source, std::uint32_t copyFlags)
    : QVSolid(source, copyFlags)
{
}

QVPolyhedron::~QVPolyhedron() = default;

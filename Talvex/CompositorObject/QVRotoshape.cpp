#include <Talvex/CompositorObject/QVRotoshape.h>

QVRotoshape::QVRotoshape(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID)
{
}

QVRotoshape::QVRotoshape(const QVRotoshape& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags)
{
}

QVRotoshape::~QVRotoshape() = default;

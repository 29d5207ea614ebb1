#include <Talvex/CompositorObject/QVRotoMask.h>

QVRotoMask::QVRotoMask(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRotoshape(factory, name, objectID)
{
}

QVRotoMask::QVRotoMask(const QVRotoMask& source, std::uint32_t copyFlags)
    : QVRotoshape(source, copyFlags)
{
}

QVRotoMask::~QVRotoMask() = default;

#include <Talvex/CompositorObject/QVRotoshapeStyle.h>

QVRotoshapeStyle::QVRotoshapeStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVStyle(factory, name, objectID)
{
}

QVRotoshapeStyle::QVRotoshapeStyle(const QVRotoshapeStyle& source, std::uint32_t copyFlags)
    : QVStyle(source, copyFlags)
{
}

QVRotoshapeStyle::~QVRotoshapeStyle() = default;

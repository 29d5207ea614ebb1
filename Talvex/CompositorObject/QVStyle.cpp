#include <Talvex/CompositorObject/QVStyle.h>

QVStyle::QVStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory, name, objectID)
{
}

QVStyle::QVStyle(const QVStyle& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source, copyFlags)
{
}

QVStyle::~QVStyle() = default;

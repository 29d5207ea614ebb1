#include <Talvex/Behaviors/QVShapeBehavior.h>

QVShapeBehavior::QVShapeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVBehavior(factory, name, objectID)
{
}

QVShapeBehavior::QVShapeBehavior(QVShapeBehavior& source, std::uint32_t copyFlags)
    : QVBehavior(source, copyFlags)
{
}

QVShapeBehavior::~QVShapeBehavior() = default;

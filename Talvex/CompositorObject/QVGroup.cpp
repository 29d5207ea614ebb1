#include <Talvex/CompositorObject/QVGroup.h>

QVGroup::QVGroup(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID)
{
}

QVGroup::QVGroup(const QVGroup& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags)
{
}

QVGroup::~QVGroup() = default;

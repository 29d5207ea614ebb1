#include <Talvex/Behaviors/QVNULLBehavior.h>

QVNULLBehavior::QVNULLBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVBehavior(factory, name, objectID)
{
}

QVNULLBehavior::QVNULLBehavior(const QVNULLBehavior& source, std::uint32_t copyFlags)
    : QVBehavior(source, copyFlags)
{
}

QVNULLBehavior::~QVNULLBehavior() = default;

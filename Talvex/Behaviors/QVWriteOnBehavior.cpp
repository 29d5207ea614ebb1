#include <Talvex/Behaviors/QVWriteOnBehavior.h>

QVWriteOnBehavior::QVWriteOnBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

QVWriteOnBehavior::QVWriteOnBehavior(const QVWriteOnBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
}

QVWriteOnBehavior::~QVWriteOnBehavior() = default;

#include <Talvex/Effects/QVEffect.h>

QVEffect::QVEffect(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory, name, objectID)
{
}

QVEffect::QVEffect(const QVEffect& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source, copyFlags)
{
}

QVEffect::~QVEffect() = default;

#include <Talvex/CompositorObject/QVCloneGenerator.h>

QVCloneGenerator::QVCloneGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID)
{
}

QVCloneGenerator::QVCloneGenerator(const QVCloneGenerator& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags)
{
}

QVCloneGenerator::~QVCloneGenerator() = default;

#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>

QVCrystineReplacementGenerator::QVCrystineReplacementGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVFxGenerator(factory, name, objectID, 0, false)
{
}

QVCrystineReplacementGenerator::QVCrystineReplacementGenerator(const QVCrystineReplacementGenerator& source, std::uint32_t copyFlags)
    : QVFxGenerator(source, copyFlags)
{
}

QVCrystineReplacementGenerator::~QVCrystineReplacementGenerator() = default;

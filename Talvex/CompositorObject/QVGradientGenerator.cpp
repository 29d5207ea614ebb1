#include <Talvex/CompositorObject/QVGradientGenerator.h>

QVGradientGenerator::QVGradientGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVFxGenerator(factory, name, objectID, 0, false)
{
}

QVGradientGenerator::QVGradientGenerator(const QVGradientGenerator& source, std::uint32_t copyFlags)
    : QVFxGenerator(source, copyFlags)
{
}

QVGradientGenerator::~QVGradientGenerator() = default;

/*
 * Adds no behaviour to the plug-in generator: a new object hands the base the fixed identifier
 * from getPluginID, and a copy is left entirely to the base's copy constructor.
 */
#include <Talvex/CompositorObject/QVGradientGenerator.h>

QVGradientGenerator::QVGradientGenerator(QVFactory* factory, const KWString&, std::uint32_t objectID)
    : QVFxGenerator(factory, getPluginID(), objectID, 0, false)
{
}

QVGradientGenerator::QVGradientGenerator(const QVGradientGenerator& source, std::uint32_t copyFlags)
    : QVFxGenerator(source, copyFlags)
{
}

QVGradientGenerator::~QVGradientGenerator() = default;

const KWString& QVGradientGenerator::getPluginID()
{
    static const KWString id("40091D89-9517-4344-9CB5-18436B1542D1");
    return id;
}

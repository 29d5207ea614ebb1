#include <Talvex/CompositorObject/QVGradientEnvironment.h>

QVGradientEnvironment::QVGradientEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageEnvironment(factory, name, objectID)
{
}

QVGradientEnvironment::QVGradientEnvironment(const QVGradientEnvironment& source, std::uint32_t copyFlags)
    : QVImageEnvironment(source, copyFlags)
{
}

QVGradientEnvironment::~QVGradientEnvironment() = default;

#include <Talvex/CompositorObject/QVImageEnvironment.h>

QVImageEnvironment::QVImageEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageGenerator(factory, name, objectID)
{
}

QVImageEnvironment::QVImageEnvironment(const QVImageEnvironment& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags)
{
}

QVImageEnvironment::~QVImageEnvironment() = default;

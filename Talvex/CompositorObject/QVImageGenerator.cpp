#include <Talvex/CompositorObject/QVImageGenerator.h>

QVImageGenerator::QVImageGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID)
{
}

QVImageGenerator::QVImageGenerator(const QVImageGenerator& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags)
{
}

QVImageGenerator::~QVImageGenerator() = default;

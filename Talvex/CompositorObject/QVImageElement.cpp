#include <Talvex/CompositorObject/QVImageElement.h>

QVImageElement::QVImageElement(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID)
{
}

QVImageElement::QVImageElement(const QVImageElement& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags)
{
}

QVImageElement::~QVImageElement() = default;

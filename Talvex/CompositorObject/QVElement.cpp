#include <Talvex/CompositorObject/QVElement.h>

QVElement::QVElement(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransformNode(factory, name, objectID)
{
}

QVElement::QVElement(const QVElement& source, std::uint32_t copyFlags)
    : QVTransformNode(source, copyFlags)
{
}

QVElement::~QVElement() = default;

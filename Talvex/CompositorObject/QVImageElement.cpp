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

bool QVImageElement::isInputSource() const { return false; }
bool QVImageElement::isPassthroughPlaceholder() const { return false; }
bool QVImageElement::isBackgroundDropZone() const { return false; }
bool QVImageElement::useDisplayAspect() const { return false; }
void QVImageElement::resetFitModeToSceneDims(double, double) {}

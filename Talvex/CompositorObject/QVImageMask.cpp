#include <Talvex/CompositorObject/QVImageMask.h>

#include <kernwell/KWColorSpaceHandle.h>

QVImageMask::QVImageMask(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVImageMask::QVImageMask(const QVImageMask& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags),
      QVImageNode(source),
      _stencil(source._stencil),
      _maskSource(source._maskSource),
      _maskBlendMode(source._maskBlendMode),
      _bounds(source._bounds)
{
}

QVImageMask::~QVImageMask() = default;

QVObjectManipulator* QVImageMask::getObjectManipulator() { return this; }

void QVImageMask::getBounds(KWRect<double>* rect, const QVRenderState&)
{
    if (rect)
        *rect = _bounds;
}

KWColorSpaceHandle QVImageMask::getWorkingColorSpace() const { return QVSceneNode::getWorkingColorSpace(); }
double QVImageMask::getBlendingGamma() const { return QVSceneNode::getBlendingGamma(); }

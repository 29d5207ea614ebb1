/*
 * Passes construction and copying straight on to QVGroup and adds no state of its own.
 */
#include <Talvex/CompositorObject/QVLayer.h>

QVLayer::QVLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVGroup(factory, name, objectID)
{
}

QVLayer::QVLayer(const QVLayer& source, std::uint32_t copyFlags)
    : QVGroup(source, copyFlags)
{
}

QVLayer::~QVLayer() = default;

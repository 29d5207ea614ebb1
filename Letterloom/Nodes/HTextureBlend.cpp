/*
 * Bounds each input by the other's domain, since the inherited product needs a glyph pixel and a
 * texture pixel at the same place.
 */
#include <Letterloom/Nodes/HTextureBlend.h>

#include <nimbrel/core/NBRenderer.h>

HTextureBlend::HTextureBlend() = default;

HTextureBlend::~HTextureBlend() = default;

namespace {

NBRect domainOf(NBRenderer* renderer, NBNode* node)
{
    // A null node or renderer gives the null rectangle instead of a call through null.
    return node && renderer ? renderer->GetDOD(node) : NBRectNull();
}

} // namespace

NBRect HTextureBlend::GetDOD(NBRenderer* renderer, int input, NBRect rect)
{
    if (input == 0)
        return NBRectIntersection(rect, domainOf(renderer, GetInput(1)));
    if (input == 1)
        return NBRectIntersection(domainOf(renderer, GetInput(0)), rect);
    return NBRectNull();
}

NBRect HTextureBlend::GetDODOfGlyph(NBRenderer* renderer)
{
    return domainOf(renderer, GetInput(0));
}

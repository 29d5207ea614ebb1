/*
 * Serves an element's picture from a texture kept on the element. With an inner source set,
 * getNimbrel builds its node, crops it if a region is asked for, renders it to a texture and
 * stores that with its rectangle; it then goes on to the shared last step, which wraps the
 * element's stored texture in a node. Without an inner source only that last step runs. The source
 * is not cleared here, so each further getNimbrel renders it again.
 */
#include <Talvex/RenderEngine/QVVxCachingImageSource.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/region/NBRect.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/RSTexture.h>

#include <algorithm>
#include <cmath>

namespace {


} // namespace

QVVxCachingImageSource::QVVxCachingImageSource(const QVRenderParams& params, QVElement* element)
    : _parameters(std::make_unique<QVRenderParams>(params)), _element(element)
{
}

// Defined here because unique_ptr needs the complete QVRenderParams to delete it.
QVVxCachingImageSource::~QVVxCachingImageSource() = default;

int QVVxCachingImageSource::pixelTransformSupport(const VxRenderParameters& parameters)
{
    return _source ? _source->pixelTransformSupport(parameters) : 6;
}

uint64_t QVVxCachingImageSource::estimateRenderMemory(std::set<KWHash128>& counted)
{
    if (_source)
        return _source->estimateRenderMemory(counted);
    if (_element) {
        if (const std::shared_ptr<RSTexture> texture = _element->cachedTexture())
            return texture->getMemorySize();
    }
    return 0;
}

NBRef<NBNode> QVVxCachingImageSource::getNimbrel(VxAgent& agent)
{
    NBRef<NBNode> result;
    NBRenderer* renderer = agent.getNimbrelRenderer();
    if (_source) {
        result = agent.getNimbrel(_source.get());
        // Cut to the region asked for; a render that asks for no region
        // (the agent has none) keeps the whole picture, where a crop to the
        // unset rectangle would leave nothing to store.
        if (agent.haveROI()) {
            const KWRect<int>& roi = agent.getROI();
            // The crop takes edges, not a size: a region at (10, 20) of 100 x 50 becomes 10, 20,
            // 110, 70.
            NBRef<NBNode> crop = NBMakeRef<NBCrop>(roi.x, roi.y, roi.x + roi.width, roi.y + roi.height);
            crop->SetInput(0, result);
            result = crop;
        }
        // Stays at the negative size when there is no renderer or the node's domain is null.
        KWRect<int> rect(0, 0, -1, -1);
        if (renderer) {
            const NBRect dod = renderer->GetDOD(result.get());
            if (!NBRectIsNull(dod)) {
                rect = VxNimbrel::convertNBRect(dod);
            }
        }
        const Rasterine::TextureHandle handle =
            VxNimbrel::renderNodeToTexture(renderer, result, rect, _parameters->getImagePixelFormat(),
                                           _parameters->getWorkingColorSpace(), _parameters->getRenderingTechnology());
        if (!handle.isNull() && _element) {
            std::shared_ptr<RSTexture> texture = RSTexture::make(handle);
            // The texture coordinates hold the pixel rectangle, so that a later call without a
            // source still knows where the picture lies.
            const float coords[4] = {static_cast<float>(rect.x), static_cast<float>(rect.y),
                                     static_cast<float>(rect.width), static_cast<float>(rect.height)};
            texture->setTexCoords(coords);
            _element->setCachedTexture(texture);
        }
    }
    // Also reached when the render gave no texture; one stored earlier then replaces the live
    // node.
    if (_element) {
        if (const std::shared_ptr<RSTexture> texture = _element->cachedTexture()) {
            float coords[4] = {0, 0, -1, -1};
            texture->getTexCoords(coords);
            const KWVector2<int> origin{static_cast<int>(std::trunc(coords[0])),
                                        static_cast<int>(std::trunc(coords[1]))};
            // A null node leaves the result as it was: the live node, or empty without a source.
            if (NBRef<NBNode> node = RSNimbrel::createTextureNode(texture->getHandle(), renderer, origin, false))
                result = node;
        }
    }
    return result;
}

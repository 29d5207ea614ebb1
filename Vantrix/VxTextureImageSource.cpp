/*
 * Wraps an existing GL texture as an image source: it gives a node at the texture's own size, or
 * none for an empty handle.
 */
#include <Vantrix/VxTextureImageSource.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>

#include <nimbrel/gl/NBGLRenderer.h>

VxTextureImageSource::VxTextureImageSource(const Rasterine::TextureHandle& t) : texture(t) {}
VxTextureImageSource::~VxTextureImageSource() = default;

int VxTextureImageSource::pixelTransformSupport(const VxRenderParameters&)
{
    return 0;
}

NBRef<NBNode> VxTextureImageSource::getNimbrel(VxAgent& agent)
{
    auto* gl = dynamic_cast<NBGLRenderer*>(agent.getNimbrelRenderer());
    // The texture at its own size (the node maker refuses an empty size).
    if (texture.isNull())
        return NBRef<NBNode>();
    return VxNimbrel::createTextureHandleNode(texture, kNBFormatRGBAHalf, gl,
                                              KWVector2<int>(texture.getWidth(), texture.getHeight()));
}

uint64_t VxTextureImageSource::estimateRenderMemory(std::set<KWHash128>&)
{
    // No hash is recorded either, so two sources holding one texture are each charged its full
    // size.
    return texture.isNull() ? 0 : texture.getSizeInBytes();
}

/*
 * Presents a texture as an image by passing size, target and memory questions on to the texture it
 * shares, with each answer falling back to 0 when there is no texture.
 */
#include <Talvex/RenderEngine/QVTextureImage.h>

#include <kernwell/KWImageAttributes.h>
#include <rasterine/RSTexture.h>

#include <ostream>

QVTextureImage::QVTextureImage(std::shared_ptr<RSTexture> texture, const KWColorSpaceHandle& space,
                               bool premultiplied)
    : KWImage(space), _texture(std::move(texture)), _premultiplied(premultiplied)
{
}

QVTextureImage::~QVTextureImage() = default;

int QVTextureImage::getWidth() const { return _texture ? _texture->getWidth() : 0; }

int QVTextureImage::getHeight() const { return _texture ? _texture->getHeight() : 0; }

// Width and height go through the getters, so an image without a texture still reports the texture
// type, with size 0 x 0 and target 0.
KWImageAttributes QVTextureImage::getAttributes() const
{
    KWImageAttributes a;
    a.imageType = KWImageAttributes::kImageTypeTexture;
    a.width = getWidth();
    a.height = getHeight();
    a.premultiplied = _premultiplied;
    a.colorSpace = getColorSpace();
    a.textureTarget = _texture ? _texture->getTarget() : 0;
    return a;
}

std::size_t QVTextureImage::getSize() const { return _texture ? _texture->getMemorySize() : 0; }

void QVTextureImage::dumpImage(std::ostream& out) const
{
    out << "texture " << (_texture ? _texture->getID() : 0u) << " " << getWidth() << " x " << getHeight();
}

std::shared_ptr<KWBitmap> QVTextureImage::toBitmap() { return nullptr; }

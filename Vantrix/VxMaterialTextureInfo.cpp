/*
 * Pairs a texture handle with a bare GL name; the handle's name wins while it is nonzero, and the
 * stored name is the fallback.
 */
#include <Vantrix/VxMaterialTextureInfo.h>

VxMaterialTextureInfo::VxMaterialTextureInfo(unsigned id, Tintwork::WrapMode wrap, const KWMatrix44Tmpl<double>& matrix,
                                             const KWVector4<float>& r)
    : textureID(id), wrapMode(wrap), textureMatrix(matrix), rect(r)
{
}

unsigned VxMaterialTextureInfo::getTextureID() const
{
    return !texture.isNull() && texture.getName() != 0 ? texture.getName() : textureID;
}

void VxMaterialTextureInfo::setTexture(const Rasterine::TextureHandle& t)
{
    texture = t;
    // A null handle also wipes the name given at construction.
    textureID = t.isNull() ? 0u : t.getName();
}

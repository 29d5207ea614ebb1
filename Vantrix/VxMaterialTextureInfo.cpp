#include <Vantrix/VxMaterialTextureInfo.h>

VxMaterialTextureInfo::VxMaterialTextureInfo(unsigned id, Tintwork::WrapMode wrap, const KWMatrix44Tmpl<double>& matrix,
                                             const KWVector4<float>& r)
    : textureID(id), wrapMode(wrap), textureMatrix(matrix), rect(r)
{
}

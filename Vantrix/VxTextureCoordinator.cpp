/*
 * Looks up texture records by the address of their image source, without owning or reading the
 * source.
 */
#include <Vantrix/VxTextureCoordinator.h>

VxTextureCoordinator::VxTextureCoordinator() = default;
VxTextureCoordinator::~VxTextureCoordinator() = default;

const VxMaterialTextureInfo* VxTextureCoordinator::textureForImage(const VxImageSource* source) const
{
    if (!source)
        return nullptr;
    auto it = _textures.find(source);
    // Points into the map, so a later set for this source changes what the caller sees.
    return it == _textures.end() ? nullptr : &it->second;
}

void VxTextureCoordinator::setTextureForImage(const VxImageSource* source, const VxMaterialTextureInfo& info)
{
    _textures[source] = info;
}

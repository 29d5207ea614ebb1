/*
 * Stores shadow maps in one list per cube face, refusing unusable maps on the way in, and carries
 * matrix changes down from the cube to each map.
 */
#include <Vantrix/ShadowCubeMap.h>

ShadowMapsLazy::~ShadowMapsLazy() = default;

bool ShadowMapsLazy::add(ShadowMap& map)
{
    // Written as !(x >= 1) so that a NaN width or height is refused too.
    if (map.casterID.first == 0 || !map.node || !(map.rect.width >= 1) || !(map.rect.height >= 1)) {
        map.node = NBRef<NBNode>();
        return false;
    }
    push_back(map);
    return true;
}

// The pointer goes into the vector's storage, so a later add may invalidate it.
const ShadowMap* ShadowMapsLazy::getByID(const VxLightElementID& id) const
{
    for (const ShadowMap& map : *this)
        if (map.casterID == id)
            return &map;
    return nullptr;
}

ShadowMapsLazy& ShadowMapsLazy::operator*=(const KWMatrix44Tmpl<double>& m)
{
    for (ShadowMap& map : *this)
        map *= m;
    return *this;
}

ShadowMaps::~ShadowMaps() = default;

ShadowCubeMap::ShadowCubeMap() : ShadowCubeMap(1) {}

ShadowCubeMap::ShadowCubeMap(int faces) { init(faces); }

void ShadowCubeMap::init(int count)
{
    // Cleared first, so resize builds fresh faces instead of keeping old ones; a negative count
    // leaves none.
    clear();
    resize(count > 0 ? static_cast<std::size_t>(count) : 0);
}

void ShadowCubeMap::clearAll()
{
    clearFaces();
    clear();
}

void ShadowCubeMap::clearFaces()
{
    for (ShadowMapsLazy& face : *this)
        face.clear();
}

bool ShadowCubeMap::add(ShadowMap& map)
{
    // A face out of range keeps its node: only the face's own refusal drops it.
    if (map.face > 5 || map.face >= size())
        return false;
    return (*this)[map.face].add(map);
}

void ShadowCubeMap::add(const ShadowMapsLazy& maps)
{
    // Iterates over copies because add may drop the node of the map it is given.
    for (ShadowMap map : maps)
        add(map);
}

ShadowCubeMap& ShadowCubeMap::operator*=(const KWMatrix44Tmpl<double>& m)
{
    for (ShadowMapsLazy& face : *this)
        face *= m;
    return *this;
}

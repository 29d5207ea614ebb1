#include <Talvex/RenderEngine/QVSimpleImageCache.h>

#include <tuple>

bool QVCompareHash::operator()(const KWHash128& a, const KWHash128& b) const
{
    return std::tie(a.w0, a.w1, a.w2, a.w3) < std::tie(b.w0, b.w1, b.w2, b.w3);
}

std::shared_ptr<RSTexture> QVSimpleImageCache::findTexture(const KWHash128& key) const
{
    auto it = _textures.find(key);
    return it == _textures.end() ? nullptr : it->second;
}

std::shared_ptr<RSTexture> QVSimpleImageCache::firstTexture() const
{
    return _textures.empty() ? nullptr : _textures.begin()->second;
}

void QVSimpleImageCache::storeTexture(const KWHash128& key, const std::shared_ptr<RSTexture>& texture)
{
    if (!texture) {
        _textures.erase(key);
        return;
    }
    if (_capacity != kUnbounded && _textures.size() == _capacity && !_textures.empty())
        _textures.erase(_textures.begin());
    _textures[key] = texture;
}

#include <rasterine/TextureHandle.h>

#include <rasterine/TextureImpl.h>

namespace Rasterine {

TextureHandle::TextureHandle() = default;
TextureHandle::TextureHandle(std::shared_ptr<Private::TextureImpl> impl) : _impl(std::move(impl)) {}
TextureHandle::TextureHandle(const TextureHandle& other) = default;
TextureHandle::TextureHandle(TextureHandle&& other) noexcept = default;
TextureHandle& TextureHandle::operator=(const TextureHandle& other) = default;
TextureHandle& TextureHandle::operator=(TextureHandle&& other) noexcept = default;
TextureHandle::~TextureHandle() = default;

TextureHandle TextureHandle::wrap(unsigned name)
{
    return TextureHandle(std::make_shared<Private::TextureImpl>(name));
}

unsigned TextureHandle::getName() const
{
    return _impl ? _impl->getName() : 0;
}

Private::TextureMetaDataMap& TextureHandle::getMetaDataMap()
{
    // Never destroyed: textures may be released during teardown at exit.
    static auto* map = new Private::TextureMetaDataMap;
    return *map;
}

} // namespace Rasterine

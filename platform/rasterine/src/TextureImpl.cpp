#include <rasterine/TextureImpl.h>

#include <rasterine/TextureHandle.h>
#include <rasterine/TextureMetaData.h>

namespace Rasterine::Private {

TextureImpl::TextureImpl(unsigned name) : _name(name) {}

TextureImpl::~TextureImpl()
{
    TextureHandle::getMetaDataMap().eraseIf([this](const TextureMetaDataKey& key) { return key.second == this; });
}

} // namespace Rasterine::Private

#pragma once

// Book-keeping shared by the texture sources: private to the library.

#include <rasterine/TextureHandle.h>

#include <memory>

namespace Rasterine::Private {

/// Makes the texture findable by (context generation, GL name).
void registerTexture(const std::shared_ptr<TextureImpl>& texture);
/// Forgets the texture when it is the one registered under its name.
void unregisterTexture(const TextureImpl* texture);

/// Takes an idle pooled texture back into the pool.
void returnToPool(const TextureInfo& info, std::uint64_t generation, std::uint64_t group);

/// Makes a texture name with storage for the description (see
/// TextureHandle::create); the caller owns the name.
TextureInfo allocateTexture(GL& gl, const TextureDescription& description);

/// The format and type that go with an internal format in a storage-only
/// upload (no pixels).
void uploadFormatFor(int internalFormat, unsigned& format, unsigned& type);

} // namespace Rasterine::Private

#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxTextureFactory.h>
#include <Vantrix/VxTextureStoreToken.h>

#include <cstddef>

/// The process's store of material textures: one shared token per key,
/// which starts loading when it is made. The store owns no textures; an
/// entry whose tokens have all gone is dropped when its key comes again.
class VX_EXPORT VxTextureStore {
public:
    /// The live token of the factory's key, or a new one.
    static VxTextureStoreToken getToken(const VxTextureFactory& factory);
    /// Entries of the store, live or expired.
    static std::size_t entryCount();
};

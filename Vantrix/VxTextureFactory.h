#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWURL.h>
#include <rasterine/TextureHandle.h>

#include <future>
#include <memory>
#include <string>

namespace Rasterine {
class GL;
}
class KWBitmap;

/// What a texture of the store is built from. The key names it: factories
/// of equal keys share one token and its textures.
class VX_EXPORT VxTextureFactoryImpl {
public:
    explicit VxTextureFactoryImpl(const KWHash128& key) : key(key) {}
    virtual ~VxTextureFactoryImpl();
    VxTextureFactoryImpl(const VxTextureFactoryImpl&) = delete;
    VxTextureFactoryImpl& operator=(const VxTextureFactoryImpl&) = delete;

    /// Begins loading in the background; only launches work.
    virtual void start() = 0;
    /// Makes the GL texture in the current context, waiting for the loads;
    /// an empty handle when there is nothing to make.
    virtual Rasterine::TextureHandle makeTexture(Rasterine::GL& gl) = 0;

    const KWHash128 key;
};

/// A texture's description as the materials hand it to the store: a value
/// sharing its implementation. A default-made factory has none; factories
/// with one are made, and taken apart, by VxTextureFactoryHelper.
class VX_EXPORT VxTextureFactory {
public:
    VxTextureFactory() = default;

    /// The key of a factory without an implementation: the default hash.
    static const KWHash128 defaultKey;

    /// The implementation's key; defaultKey without one.
    KWHash128 getKey() const { return _impl ? _impl->key : defaultKey; }

private:
    friend struct VxTextureFactoryHelper;
    explicit VxTextureFactory(std::shared_ptr<VxTextureFactoryImpl> impl) : _impl(std::move(impl)) {}

    std::shared_ptr<VxTextureFactoryImpl> _impl;
};

/// Wraps an implementation into a factory value, and gives it back.
struct VX_EXPORT VxTextureFactoryHelper {
    static VxTextureFactory makeFactoryWithImpl(std::shared_ptr<VxTextureFactoryImpl> impl)
    {
        return VxTextureFactory(std::move(impl));
    }
    /// Null for a factory without one.
    static const std::shared_ptr<VxTextureFactoryImpl>& getImpl(const VxTextureFactory& factory)
    {
        return factory._impl;
    }
};

/// The key of a plain texture: "simple", the file's path, the channel order
/// and, when one is given, the colour space's digest.
VX_EXPORT KWHash128 getSimpleTextureHash(const KWURL& file, KWPixelFormat::ChannelOrder order,
                                         const KWColorSpaceHandle& colorSpace);

/// Diffuse, absorb and mask textures: four half-float channels; specular
/// intensity and shininess: one. Each file is flipped as it loads.
VX_EXPORT VxTextureFactory VxMakeDiffuseTextureFactory(const KWURL& file, const KWColorSpaceHandle& colorSpace);
VX_EXPORT VxTextureFactory VxMakeAbsorbTextureFactory(const KWURL& file, const KWColorSpaceHandle& colorSpace);
VX_EXPORT VxTextureFactory VxMakeMaskTextureFactory(const KWURL& file, const KWColorSpaceHandle& colorSpace);
VX_EXPORT VxTextureFactory VxMakeSpecularIntensityTextureFactory(const KWURL& file,
                                                                 const KWColorSpaceHandle& colorSpace);
VX_EXPORT VxTextureFactory VxMakeSpecularShininessTextureFactory(const KWURL& file,
                                                                 const KWColorSpaceHandle& colorSpace);
/// The grain angles of an anisotropic highlight: one half-float channel,
/// no colour conversion, sampled nearest. It shares its key (and token)
/// with a specular intensity texture of the file without a colour space.
VX_EXPORT VxTextureFactory VxMakeSpecularAngleTextureFactory(const KWURL& file);

/// A bump texture's kind (1 the normals, 2 the first LEAN map, 3 the
/// second), whether it inverts the bump, whether the file holds heights
/// (else encoded normals) and the strength of heights.
struct VX_EXPORT VxBumpTextureInfo {
    std::int32_t kind = 1;
    bool invert = false;
    bool heightMap = true;
    float strength = 1.0f;
};

/// The key of a bump texture: "bump", the file's path, kind, invert,
/// height map and strength.
VX_EXPORT KWHash128 getBumpTextureHash(const KWURL& file, const VxBumpTextureInfo& info);
VX_EXPORT VxTextureFactory VxMakeBumpTextureFactory(const KWURL& file, const VxBumpTextureInfo& info);
/// Computes the bump or LEAN map of the source bitmap on a thread of its
/// own: taken from the host's bitmap cache when it holds the key, else made
/// once per key (under the key's load lock) and handed to that cache.
VX_EXPORT std::future<std::shared_ptr<KWBitmap>>
VxCreateBumpBitmapAsync(const KWHash128& key, std::shared_future<std::shared_ptr<KWBitmap>> source,
                        const VxBumpTextureInfo& info);

/// A named environment cube map: its name, variant and quality.
struct VX_EXPORT VxCubeTextureInfo {
    std::string name;
    std::string variant;
    std::int32_t quality = 1;
};

/// The key of a cube map (face −1) or of one face's bitmap (0 to 5).
VX_EXPORT KWHash128 getCubeTextureHash(const VxCubeTextureInfo& info, int face);
VX_EXPORT VxTextureFactory VxMakeCubeMapTextureFactory(const VxCubeTextureInfo& info,
                                                       const KWColorSpaceHandle& colorSpace);

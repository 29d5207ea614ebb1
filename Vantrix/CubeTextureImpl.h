#pragma once

#include <Vantrix/VxTextureFactory.h>

#include <array>
#include <future>
#include <string>
#include <vector>

class KWBitmap;

/// An environment cube map found by name: six face files
/// "<folder>/<name>_<variant>_q<quality>_<face>.<png|exr>" (faces px, nx,
/// py, ny, pz, nz) in the core bundle's Resources/EnvironmentMap/<name in
/// lower case> or the data folder's plexa/Environment Maps, at the quality
/// asked for or each half of it down to 1. A name or variant that could
/// climb out of those folders ("/" or "..") is refused and logged like a
/// map that is not there.
class VX_EXPORT CubeTextureImpl : public VxTextureFactoryImpl {
public:
    CubeTextureImpl(const VxCubeTextureInfo& info, const KWColorSpaceHandle& colorSpace);
    ~CubeTextureImpl() override;

    void start() override;
    /// An empty handle when no map was found.
    Rasterine::TextureHandle makeTexture(Rasterine::GL& gl) override;

    /// The six face files of the first match, in face order; false when
    /// there is none (or the name is refused).
    static bool getFilenames(const std::string& name, int quality, const std::string& variant,
                             std::array<std::string, 6>& out);
    /// Whether a face file's size, read from its header, makes a cube map
    /// the GPU can hold (asked with a proxy texture when a context is
    /// current; square otherwise). Logs and refuses when not.
    static bool gpuCanSupport(const std::string& file);
    /// The folders searched, in order.
    static std::vector<std::string> searchFolders(const std::string& name);
    /// The core's own maps of that name: the resources folder +
    /// "/EnvironmentMap/" + the name in lower case; empty without a folder.
    static std::string bundleResourcePath(const std::string& name);
    /// The core bundle's Resources folder (empty: not searched).
    static void setResourcesFolder(const std::string& folder);
    static std::string resourcesFolder();

    const VxCubeTextureInfo info;
    const KWColorSpaceHandle colorSpace;
    bool found() const { return _found; }

private:
    bool _found = false;
    std::array<std::shared_future<std::shared_ptr<KWBitmap>>, 6> _faces;
};

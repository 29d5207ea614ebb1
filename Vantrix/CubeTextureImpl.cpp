/*
 * Finds the six face images of a named environment map on disk, loads them in the background as
 * half-float bitmaps and uploads them as one mipmapped GL cube map. start() has to run before
 * makeTexture(): it records whether a set was found and fills the six futures, on which
 * makeTexture() then blocks. The bundled maps are looked up below one process-wide resources
 * folder, which is read and written under a mutex.
 */
#include <Vantrix/CubeTextureImpl.h>

#include <Vantrix/SimpleTextureImpl.h>
#include <Vantrix/VxAsyncBitmapLoader.h>

#include <kernwell/KWBitmap.h>
#include <imageio/KWImageReader.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/Locations.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sys/stat.h>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr unsigned kCubeMap = 0x8513;
constexpr unsigned kCubeMapPositiveX = 0x8515;
// The order is that of the GL face targets, +X, -X, +Y, -Y, +Z, -Z, which have consecutive values;
// makeTexture() relies on this when it adds the face index to kCubeMapPositiveX.
const char* const kFaces[6] = {"px", "nx", "py", "ny", "pz", "nz"};

std::mutex& folderMutex()
{
    // Allocated once and never deleted, so it stays usable while other static objects are being
    // destroyed.
    static auto* m = new std::mutex();
    return *m;
}

std::string& folderValue()
{
    static auto* f = new std::string();
    return *f;
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// Names from project data go into a path: one that could leave the map
/// folders (a separator or a parent step) is refused.
bool safeName(const std::string& s)
{
    return s.find('/') == std::string::npos && s.find("..") == std::string::npos && s.find('\0') == std::string::npos;
}

std::string lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

// The texture is keyed with face index -1, while start() keys the face bitmaps with 0 to 5.
CubeTextureImpl::CubeTextureImpl(const VxCubeTextureInfo& i, const KWColorSpaceHandle& space)
    : VxTextureFactoryImpl(getCubeTextureHash(i, -1)), info(i), colorSpace(space)
{
}

CubeTextureImpl::~CubeTextureImpl() = default;

void CubeTextureImpl::setResourcesFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(folderMutex());
    folderValue() = folder;
}

std::string CubeTextureImpl::resourcesFolder()
{
    std::lock_guard<std::mutex> hold(folderMutex());
    return folderValue();
}

std::string CubeTextureImpl::bundleResourcePath(const std::string& name)
{
    const std::string resources = resourcesFolder();
    // Only the folder is in lower case; the file names built in getFilenames() keep the case of
    // the name.
    return resources.empty() ? std::string() : resources + "/EnvironmentMap/" + lower(name);
}

std::vector<std::string> CubeTextureImpl::searchFolders(const std::string& name)
{
    std::vector<std::string> folders;
    const std::string bundled = bundleResourcePath(name);
    if (!bundled.empty())
        folders.push_back(bundled);
    folders.push_back(rt::Locations::applicationSupportFolder("Environment Maps"));
    return folders;
}

bool CubeTextureImpl::getFilenames(const std::string& name, int quality, const std::string& variant,
                                   std::array<std::string, 6>& out)
{
    if (!safeName(name) || !safeName(variant)) {
        std::cerr << "Unsupported cube map " << name << "_" << variant << "." << std::endl;
        return false;
    }
    // The folder weighs more than the quality, and the quality more than the extension: a bundled
    // q1 map wins over a q4 map in the support folder. Halving is in integers, so a quality of 5
    // tries 5, 2 and 1, each as png before exr; a quality of 0 or less finds nothing.
    for (const std::string& folder : searchFolders(name))
        for (int q = quality; q > 0; q /= 2)
            for (const char* extension : {"png", "exr"}) {
                auto file = [&](const char* face) {
                    return folder + "/" + name + "_" + variant + "_q" + std::to_string(q) + "_" + face + "." +
                           extension;
                };
                // Only the px face is looked up and probed. The other five names are built from
                // the same pattern without a look at the disk, so their sizes are first compared
                // in makeTexture().
                if (!isFile(file(kFaces[0])) || !gpuCanSupport(file(kFaces[0])))
                    continue;
                for (int f = 0; f < 6; ++f)
                    out[static_cast<std::size_t>(f)] = file(kFaces[f]);
                return true;
            }
    return false;
}

bool CubeTextureImpl::gpuCanSupport(const std::string& file)
{
    // The size comes from the file's header; no pixel is decoded.
    KWImageHeader header;
    // At most the first 1 MiB is read. A file that cannot be opened gives zero bytes, and an
    // exception from the probe leaves an empty header; a width or height of 0 is then refused
    // below.
    try {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes(1 << 20);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        header = KWImageReader::probe(bytes.data(), bytes.size());
    } catch (const std::exception&) {
        header = KWImageHeader();
    }
    bool supported = header.width > 0 && header.height > 0;
    if (supported && Rasterine::currentContext()) {
        // A proxy cube map of the face's size: the GPU answers a width of 0
        // for one it cannot hold (or for faces that are not square).
        Rasterine::GL gl;
        gl.texImage2D(GLe::kProxyTextureCubeMap, 0, GLe::kRGBA16F, int(header.width),
                      int(header.height), 0, GLe::kRGBA, GLe::kHalfFloat, nullptr);
        int width = 0;
        gl.getTexLevelParameteriv(GLe::kProxyTextureCubeMap, 0, GLe::kTextureWidth, &width);
        // Empties the GL error queue, so an error raised by the proxy request is not taken for one
        // of a later call.
        while (gl.getError() != 0) {
        }
        supported = width != 0;
    } else if (supported) {
        // Without a context only the shape can be judged; the size limit is checked in
        // makeTexture().
        supported = header.width == header.height;
    }
    if (!supported)
        std::cerr << "Unsupported cube map " << file << "." << std::endl;
    return supported;
}

void CubeTextureImpl::start()
{
    std::array<std::string, 6> files;
    _found = getFilenames(info.name, info.quality, info.variant, files);
    if (!_found)
        return;
    for (int f = 0; f < 6; ++f)
        _faces[static_cast<std::size_t>(f)] =
            VxLoadBitmapAsync(getCubeTextureHash(info, f), KWURL(KWString(files[static_cast<std::size_t>(f)].c_str())),
                              KWPixelFormat::kRGBAHalf, colorSpace, false)
                .share();
}

Rasterine::TextureHandle CubeTextureImpl::makeTexture(Rasterine::GL& gl)
{
    if (!_found)
        return Rasterine::TextureHandle();
    std::shared_ptr<KWBitmap> faces[6];
    for (int f = 0; f < 6; ++f) {
        // Waits for the face to load and rethrows an exception from the loader. One null face
        // gives up the whole map.
        faces[f] = _faces[static_cast<std::size_t>(f)].get();
        if (!faces[f])
            return Rasterine::TextureHandle();
    }
    // Every face square and of one size, within the GPU's cube-map limit.
    int limit = 0;
    gl.getIntegerv(GLe::kMaxCubeMapTextureSize, &limit);
    const int size = faces[0]->getWidth();
    // A limit still at 0 means the query gave no answer and is not applied.
    for (const std::shared_ptr<KWBitmap>& face : faces)
        if (face->getWidth() != size || face->getHeight() != size || size < 1 || (limit > 0 && size > limit)) {
            std::cerr << "Unsupported cube map " << info.name << "_" << info.variant << "." << std::endl;
            return Rasterine::TextureHandle();
        }
    Rasterine::TextureHandle texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(kCubeMap, faces[0]->getWidth(), faces[0]->getHeight(), GLe::kRGBA16F));
    gl.activeTexture(GLe::kTexture0);
    gl.bindTexture(kCubeMap, texture.getName());
    gl.texParameteri(kCubeMap, GLe::kTextureMinFilter, GLe::kLinearMipmapLinear);
    gl.texParameteri(kCubeMap, GLe::kTextureMagFilter, GLe::kLinear);
    gl.texParameteri(kCubeMap, GLe::kTextureWrapS, GLe::kClampToEdge);
    gl.texParameteri(kCubeMap, GLe::kTextureWrapT, GLe::kClampToEdge);
    gl.texParameteri(kCubeMap, GLe::kTextureWrapR, GLe::kClampToEdge);
    // Must be set before the uploads: GL then builds the smaller levels whenever level 0 is
    // written. Without them the mipmapped minifying filter would leave the texture incomplete.
    gl.texParameteri(kCubeMap, GLe::kGenerateMipmap, 1);
    for (int f = 0; f < 6; ++f)
        SimpleTextureImpl::upload(gl, kCubeMapPositiveX + static_cast<unsigned>(f), *faces[f]);
    gl.bindTexture(kCubeMap, 0);
    return texture;
}

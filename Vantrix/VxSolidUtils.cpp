#include <Vantrix/VxSolidUtils.h>

#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSolid.h>

#include <kernwell/KWRandom.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

/// The TEA hash of the three words (channel, 13·column, 137·row) in [0, 1].
double jitterHash(std::uint32_t channel, std::uint32_t x, std::uint32_t y)
{
    const std::array<std::uint32_t, 2> h = KWRandom::tea32(channel, 13u * x, 137u * y);
    return static_cast<double>(h[0] ^ h[1]) / 4294967295.0;
}

std::mutex& jitterLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}

struct JitterTexture {
    int screen;
    std::uint64_t shareGroup;
    unsigned name;
};

/// The textures made so far, never torn down.
std::vector<JitterTexture>& jitterTextures()
{
    static auto* list = new std::vector<JitterTexture>();
    return *list;
}

} // namespace

const std::vector<float>& VxSolidUtils::jitterTexels()
{
    static const std::vector<float> texels = [] {
        std::vector<float> t;
        t.reserve(static_cast<std::size_t>(kJitterSize * kJitterSize * 4));
        for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(kJitterSize); ++y)
            for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(kJitterSize); ++x) {
                const double r1 = jitterHash(1, x, y), r2 = jitterHash(2, x, y), r3 = jitterHash(3, x, y),
                             r4 = jitterHash(4, x, y);
                double v[3] = {2 * r1 - 1, 2 * r2 - 1, 2 * r3 - 1};
                const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // (A zero vector has no direction: it stays zero.)
                for (double& c : v)
                    t.push_back(static_cast<float>(len > 0 ? c / len : 0.0));
                t.push_back(static_cast<float>(r4));
            }
        return t;
    }();
    return texels;
}

unsigned VxSolidUtils::getJitterTexture(Rasterine::GL& gl)
{
    namespace gle = Rasterine::GLenums;
    const Rasterine::Context* context = Rasterine::currentContext();
    const int screen = context ? context->getVirtualScreen() : 0;
    // A context that shares nothing with the one a texture was made in
    // cannot use its name: the share group is part of the key.
    const std::uint64_t group = context ? context->shareGroup() : 0;
    std::lock_guard<std::mutex> hold(jitterLock());
    for (const JitterTexture& t : jitterTextures())
        if (t.screen == screen && t.shareGroup == group)
            return t.name;
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, kJitterSize, kJitterSize, 0, gle::kRGBA, gle::kFloat,
                  jitterTexels().data());
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kLinear));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kLinear));
    gl.bindTexture(gle::kTexture2D, 0);
    jitterTextures().push_back({screen, group, name});
    return name;
}

KWBox<double> VxSolidUtils::getBoundsOfGeometry(VxSceneObject* scene, const KWMatrix44Tmpl<double>& m)
{
    KWBox<double> out;
    if (!scene)
        return out;
    const KWMatrix44Tmpl<double> base = m * scene->transform;
    for (VxSceneIterator<VxSolid, VxSceneIteratorAlways> it(scene); it; ++it) {
        KWBox<double> local;
        it->localBoundingBox(local);
        if (local.isEmpty())
            continue;
        const KWBox<double> box = local.transformedBox(base * it.transform());
        if (out.isEmpty()) {
            out = box;
            continue;
        }
        out.minX = std::min(out.minX, box.minX);
        out.maxX = std::max(out.maxX, box.maxX);
        out.minY = std::min(out.minY, box.minY);
        out.maxY = std::max(out.maxY, box.maxY);
        out.minZ = std::min(out.minZ, box.minZ);
        out.maxZ = std::max(out.maxZ, box.maxZ);
    }
    return out;
}

/*
 * Keeps a process-wide list of light records in which a record's index equals its ID. Lookups by
 * number or by light end in the same locked function, which extends the list up to the requested
 * ID. Each record is a separate heap object, so references handed out stay valid while the vector
 * grows. The lock covers only finding and creating a record, not later use of its members.
 */
#include <Vantrix/VxLightInfo.h>

#include <Vantrix/VxLight.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWException.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

Tintwork::Uniform lightUniform(const char* name, std::int32_t id, Tintwork::Shape shape)
{
    // The suffix keeps the uniforms of two lights apart when one program uses both: "diffuse"
    // becomes "diffuse_0" for one and "diffuse_1" for the other.
    const std::string full = std::string(name) + "_" + std::to_string(id);
    return Tintwork::Uniform(VxString(full.c_str()), Tintwork::TypeFloat, shape, Tintwork::ParameterDomain::light);
}

std::mutex& g_lightListLock()
{
    // Allocated and never deleted, so a lookup made during static destruction still finds a live
    // mutex.
    static auto* lock = new std::mutex();
    return *lock;
}

// Never torn down: programs keep referring to the records' uniform nodes.
std::vector<std::unique_ptr<VxLightInfo>>& lightInfo()
{
    static auto* list = new std::vector<std::unique_ptr<VxLightInfo>>();
    return *list;
}

} // namespace

VxLightInfo::VxLightInfo(std::int32_t n)
    : id(n), position(lightUniform("position", n, Tintwork::ShapeVec4)),
      ambient(lightUniform("ambient", n, Tintwork::ShapeVec4)),
      diffuse(lightUniform("diffuse", n, Tintwork::ShapeVec4)),
      specular(lightUniform("specular", n, Tintwork::ShapeVec4)),
      radius(Tintwork::TypeFloat, Tintwork::ShapeScalar), jitter(&jitterSampler()),
      eyeToShadow(lightUniform("eyeToShadow", n, Tintwork::ShapeMat4)),
      lightProjectionMatrix(Tintwork::TypeFloat, Tintwork::ShapeMat4),
      shadowBlurScale(Tintwork::TypeFloat, Tintwork::ShapeScalar),
      shadowColor(Tintwork::TypeFloat, Tintwork::ShapeVec4),
      spotCosUmbraCutoff(lightUniform("spotCosUmbraCutoff", n, Tintwork::ShapeScalar)),
      spotCosPenumbraCutoff(lightUniform("spotCosPenumbraCutoff", n, Tintwork::ShapeScalar)),
      spotDirection(lightUniform("spotDirection", n, Tintwork::ShapeVec3)),
      spotExponent(lightUniform("spotExponent", n, Tintwork::ShapeScalar)),
      attenuationStartDist(lightUniform("attenuationStartDist", n, Tintwork::ShapeScalar)),
      attenuation(lightUniform("attenuation", n, Tintwork::ShapeVec3))
{
}

VxLightInfo& VxLightInfo::get(std::int32_t solidSceneID, bool)
{
    // Must come before the cast to size_t below, where a negative ID would turn into a huge index.
    if (solidSceneID < 0)
        throw KWBadIndexException("index out of range");
    std::lock_guard<std::mutex> lock(g_lightListLock());
    auto& list = lightInfo();
    // Each new record takes the current size as its ID, which keeps index and ID equal. Asking an
    // empty list for 2 creates 0, 1 and 2.
    while (static_cast<std::int32_t>(list.size()) <= solidSceneID)
        list.push_back(std::make_unique<VxLightInfo>(static_cast<std::int32_t>(list.size())));
    return *list[static_cast<std::size_t>(solidSceneID)];
}

VxLightInfo& VxLightInfo::get(const VxLight& light)
{
    return get(static_cast<std::int32_t>(light.solidSceneID));
}

VxLightInfo& VxLightInfo::setup(const VxLight& light) { return get(light); }

KWPtr<Tintwork::Snippet> VxLightInfo::loadShadowSnippet()
{
    // Loaded on the first call and then shared; a null result would be kept as well.
    static const KWPtr<Tintwork::Snippet> snippet = Tintwork::Snippet::loadFromBundle(KWString("shadow"));
    return snippet;
}

const Tintwork::Sampler2D& VxLightInfo::jitterSampler()
{
    static const auto* sampler = new Tintwork::Sampler2D();
    return *sampler;
}

/*
 * Collects a material's uniform values and textures, finds or builds its shading program in a
 * process-wide cache, and uploads the collected state for drawing. The addUniformValue overloads
 * append to one list and the setTexture overloads fill one info per sampler; setUniforms later
 * walks both. getProgram hashes material, preference and context into a key and calls the
 * subclass's makeProgram on a miss. A process-wide mutex covers the cache and the builds, while a
 * spin lock in each material covers its sampler map. The standard uniforms are function-local
 * statics that the materials share.
 */
#include <Vantrix/VxMaterial.h>

#include <Vantrix/VxContext.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureCoordinator.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <runtime/Locations.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>

namespace {

// The flag and the counter below are read and written with relaxed order: each stands alone, and
// no other data is published through them.
std::atomic<bool> g_printShaders{false};
std::atomic<std::uint64_t> g_programsBuilt{0};

void indentBy(std::ostream& out, int indent)
{
    // Two spaces per level; zero or a negative indent writes nothing.
    for (int i = 0; i < indent; ++i)
        out << "  ";
}

Tintwork::Uniform sceneUniform(const char* name, Tintwork::Type type, Tintwork::Shape shape)
{
    return Tintwork::Uniform(VxString(name), type, shape, Tintwork::ParameterDomain::scene);
}

/// The layer number of a uniform name: what follows its last "_" as atoi
/// reads it; −1 without "_".
int uniformNumber(const VxString* name)
{
    if (!name)
        return -1;
    const std::string s = name->str();
    // The last "_" counts, so "layer_2_color_12" gives 12. Text without leading digits after it
    // reads as 0 ("my_color" gives 0), which differs from the −1 of a name without "_".
    const std::size_t at = s.rfind('_');
    if (at == std::string::npos)
        return -1;
    return std::atoi(s.c_str() + at + 1);
}

// Strict weak order for the debug listing: by layer number first, so "color_2" comes before
// "color_10", which plain text order would reverse. Names without "_" have −1 and lead the list.
bool uniform_order(const VxString* a, const VxString* b)
{
    const int na = uniformNumber(a);
    const int nb = uniformNumber(b);
    if (na != nb)
        return na < nb;
    // A null name also has number −1; it sorts after the real names with that number, and two
    // nulls compare as equal, as the sort requires.
    if (!a || !b)
        return a && !b;
    return a->str() < b->str();
}

/// Where the graph of a printed program goes: the per-user temporary folder.
void dumpProgramGraph(const KWPtr<Tintwork::Program>& program)
{
    const std::string folder = rt::Locations::temporaryFolder();
    // Without a folder the dump is skipped with a message; the program itself is still cached and
    // returned by getProgram.
    if (folder.empty()) {
        std::cerr << "VxMaterial: no private temporary folder for the shader graph" << std::endl;
        return;
    }
    Tintwork::DotGraph::writeProgram(program, KWString((folder + "/tintwork.dot").c_str()));
}

} // namespace

// --- Keys, cache and lock ---------------------------------------------------------

int VxMaterial::ShaderKey::compare(const ShaderKey& other) const
{
    // Built on the hash's "<" alone, so two keys count as equal when neither hash is less than the
    // other.
    if (hash < other.hash)
        return -1;
    if (other.hash < hash)
        return 1;
    return 0;
}

std::mutex& VxMaterial::programLock()
{
    // Allocated once and not deleted, so the mutex still exists for code that runs during static
    // destruction at process exit.
    static std::mutex* lock = new std::mutex();
    return *lock;
}

VxMaterial::ProgramCache& VxMaterial::getProgramCache()
{
    // The lambda runs once, on the first call, so the limit is set before a caller can see the
    // cache. Like the mutex, the cache is left undeleted at exit.
    static ProgramCache* cache = [] {
        auto* made = new ProgramCache();
        initProgramCache(*made);
        return made;
    }();
    return *cache;
}

void VxMaterial::initProgramCache(ProgramCache& cache)
{
    // Split from getProgramCache because setPrintShaders also needs it, to restore the limit after
    // emptying the cache.
    cache.setMaxCount(kProgramCacheLimit);
}

void VxMaterial::setPrintShaders(bool print)
{
    // The flag is set before the cache is emptied. In the other order, a program built between the
    // two steps would be cached without being printed, and later lookups would find it there.
    g_printShaders.store(print, std::memory_order_relaxed);
    if (print) {
        std::lock_guard<std::mutex> lock(programLock());
        ProgramCache& cache = getProgramCache();
        // A limit of 0 pushes out the cached programs; the next line brings back the normal limit.
        // Programs still held through a KWPtr elsewhere live on.
        cache.setMaxCount(0);
        initProgramCache(cache);
    }
}

bool VxMaterial::printShaders()
{
    return g_printShaders.load(std::memory_order_relaxed);
}

std::uint64_t VxMaterial::programsBuilt()
{
    return g_programsBuilt.load(std::memory_order_relaxed);
}

// --- Construction and scene object ---------------------------------------------------

VxMaterial::VxMaterial() = default;

VxMaterial::~VxMaterial()
{
    // The material owns the infos that obtainSamplerInfo allocated. The sampler nodes used as map
    // keys are plain pointers and are not deleted here.
    for (auto& [node, info] : _samplerInfos)
        delete info;
}

void VxMaterial::localBoundingBox(KWBox<double>& box) const
{
    box = KWBox<double>(1.0, -1.0, 1.0, -1.0, 1.0, -1.0);
}

KWVector4<double> VxMaterial::plane() const { return KWVector4<double>(0, 0, 0, -1); }

VxRayHit VxMaterial::cast(const KWRay3<double>&, VxSceneInstance*) { return VxRayHit(); }

void VxMaterial::print(std::ostream& out, int indent) const { printMaterial(out, indent, true); }

void VxMaterial::setSamplerProperties(const Tintwork::SamplerNode*, const NBRef<NBNode>&, const KWRect<double>&,
                                      const KWMatrix44Tmpl<double>&)
{
    throw KWUnsupportedOperationException("subclass must implement", "VxMaterial", 326);
}

// --- Uniform values --------------------------------------------------------------------

void VxMaterial::setAlpha(VxMaterialAlpha alpha)
{
    _alpha = alpha;
    // Each call appends another entry instead of replacing the last. After factors 0.5, 0.5, 1 and
    // then 1, 1, 1 the list holds 0.25 and 1.0: get returns 0.25, while getInForce returns 1.0,
    // the value that setUniforms leaves in place.
    addUniformValue(globalAlpha(), alpha.first * alpha.second * alpha.third);
}

void VxMaterial::addUniformValue(const Tintwork::Uniform& uniform, const Tintwork::Value& value)
{
    UniformValue entry;
    // Just the node's address is kept, without a share in its ownership, so the node must outlive
    // this entry.
    entry.uniform = uniform.get();
    entry.value = value;
    uniformValues.push_back(entry);
}

void VxMaterial::addUniformValue(const Tintwork::Uniform& uniform, double value)
{
    Tintwork::Value v;
    v.set(Tintwork::TypeFloat, Tintwork::ShapeScalar, &value);
    addUniformValue(uniform, v);
}

// Overload choice decides the stored type: the literal 1 lands here and is stored as TypeInt,
// while 1.0 or a float goes to the double overload and is stored as TypeFloat. The choice must fit
// the type the uniform was declared with.
void VxMaterial::addUniformValue(const Tintwork::Uniform& uniform, int value)
{
    // Copied into a 32-bit variable so that the pointer handed to set refers to an integer of
    // fixed width.
    const std::int32_t i = value;
    Tintwork::Value v;
    v.set(Tintwork::TypeInt, Tintwork::ShapeScalar, &i, Tintwork::TypeInt);
    addUniformValue(uniform, v);
}

void VxMaterial::addUniformValue(const Tintwork::Uniform& uniform, double x, double y, double z, double w)
{
    const double values[4] = {x, y, z, w};
    Tintwork::Value v;
    v.set(Tintwork::TypeFloat, Tintwork::ShapeVec4, values);
    addUniformValue(uniform, v);
}

void VxMaterial::addUniformValue(const Tintwork::Uniform& uniform, const KWMatrix44Tmpl<double>& value)
{
    Tintwork::Value v;
    v.set(Tintwork::TypeFloat, Tintwork::ShapeMat4, value.data());
    addUniformValue(uniform, v);
}

bool VxMaterial::containsUniform(const Tintwork::Uniform& uniform) const
{
    return get(uniform) != nullptr;
}

// The result points into the uniformValues vector, so a later addUniformValue, which may
// reallocate the vector, can leave it dangling. Use or copy the value before adding more.
const Tintwork::Value* VxMaterial::get(const Tintwork::Uniform& uniform) const
{
    for (const UniformValue& entry : uniformValues)
        if (entry.uniform == uniform.get())
            return &entry.value;
    return nullptr;
}

bool VxMaterial::get(const Tintwork::Uniform& uniform, double* out) const
{
    const Tintwork::Value* value = get(uniform);
    if (!value)
        return false;
    // No size is passed along, so out must have room for the shape of the stored value, for
    // example 16 doubles for a mat4.
    value->get(Tintwork::TypeFloat, out);
    return true;
}

const Tintwork::Value* VxMaterial::getInForce(const Tintwork::Uniform& uniform) const
{
    // Walking backwards makes the first match the newest entry. The returned pointer has the same
    // short life as that of get.
    for (auto it = uniformValues.rbegin(); it != uniformValues.rend(); ++it)
        if (it->uniform == uniform.get())
            return &it->value;
    return nullptr;
}

// --- Textures ------------------------------------------------------------------------

void VxMaterial::setTexture(const Tintwork::Sampler& sampler, const Rasterine::TextureHandle& texture,
                            const KWMatrix44Tmpl<double>& pixelTransform)
{
    VxMaterialSamplerInfo* info = obtainSamplerInfo(sampler.get());
    info->set(sampler, texture, pixelTransform);
    // Marks the sampler as in use; printMaterialDetails leaves out infos that have attributes but
    // lack this mark. A second setTexture for the same sampler node refills the same info.
    info->attributes.used = true;
}

void VxMaterial::setTexture(const Tintwork::Sampler& sampler, const VxTextureStoreToken& token, bool transparency,
                            const KWMatrix44Tmpl<double>& pixelTransform)
{
    VxMaterialSamplerInfo* info = obtainSamplerInfo(sampler.get());
    info->set(sampler, token, transparency, pixelTransform);
    info->attributes.used = true;
}

void VxMaterial::setTexture(const Tintwork::Sampler& sampler, const KWPtr<VxImageSource>& source,
                            const KWColorSpaceHandle& colorSpace, double sourceScale, const KWHash128* sourceHash)
{
    VxMaterialSamplerInfo* info = obtainSamplerInfo(sampler.get());
    info->set(sampler, source, colorSpace, sourceScale, sourceHash);
    info->attributes.used = true;
}

VxMaterialSamplerInfo* VxMaterial::obtainSamplerInfo(const Tintwork::SamplerNode* sampler)
{
    // Guards the map, not the contents of an info: the lock is released on return, before the
    // caller fills the info in.
    std::lock_guard<KWSpinLock> lock(_samplerLock);
    // The reference is to the map's own slot, which operator[] creates as null for a new sampler.
    // It is filled before the lock is released, so other threads do not find a null info in the
    // map.
    VxMaterialSamplerInfo*& info = _samplerInfos[sampler];
    if (!info)
        info = new VxMaterialSamplerInfo();
    return info;
}

VxMaterialSamplerInfo* VxMaterial::getSamplerInfo(const Tintwork::SamplerNode* sampler) const
{
    std::lock_guard<KWSpinLock> lock(_samplerLock);
    // Uses find because operator[] would insert an empty slot for an unknown sampler, and a lookup
    // must not change the map.
    auto it = _samplerInfos.find(sampler);
    return it == _samplerInfos.end() ? nullptr : it->second;
}

void VxMaterial::getSamplerInfos(std::vector<VxMaterialSamplerInfo*>& out) const
{
    // The solid renderer may still add infos while a render draws: the map
    // is read under its lock (infos never move or die while the material lives).
    std::lock_guard<KWSpinLock> lock(_samplerLock);
    for (const auto& [node, info] : _samplerInfos)
        out.push_back(info);
}

// --- Programs --------------------------------------------------------------------------

VxMaterial::ShaderKey VxMaterial::programKey(const VxContext& context, std::int32_t preference) const
{
    KWHashWriteStream out;
    out.writeValue(getHash());
    // The preference is part of the key, so one material and context requested with preferences 0
    // and 1 gets two cache entries and two builds.
    out.writeData(&preference, sizeof preference);
    ShaderKey key;
    key.hash = out.getHash();
    // The context's hash is added to the finished stream hash instead of being written into the
    // stream. A change in any of the three inputs therefore moves the key.
    key.hash += context.getHash();
    return key;
}

KWPtr<Tintwork::Program> VxMaterial::getProgram(const VxContext& context, std::int32_t preference)
{
    const ShaderKey key = programKey(context, preference);
    // Held until return, across the build as well: a second thread that misses on the same key
    // waits and then finds the first thread's program. The mutex is not recursive, so a
    // makeProgram that called getProgram or setPrintShaders(true) would block itself.
    std::lock_guard<std::mutex> lock(programLock());
    ProgramCache& cache = getProgramCache();
    bool found = false;
    KWPtr<Tintwork::Program> program = cache.findValue(key, found);
    // Tests the found flag, not the pointer, because makeProgram may return null and that null is
    // cached too; testing the pointer would repeat the build on each request.
    if (found)
        return program;
    program = makeProgram(context);
    // Counted after makeProgram returns, so a build that throws is neither counted nor cached,
    // while a null result is both.
    g_programsBuilt.fetch_add(1, std::memory_order_relaxed);
    if (printShaders() && program) {
        // Linking happens here just for printing; otherwise the program enters the cache as
        // makeProgram left it. The null test above protects these calls.
        program->link();
        std::cerr << program->wholeVertexShader().str() << "\n" << program->wholeFragmentShader().str() << "\n";
        dumpProgramGraph(program);
    }
    cache.addValue(key, program, 0);
    return program;
}

void VxMaterial::setUniforms(VxTextureCoordinator* coordinator) const
{
    // The data belongs to the context current on the calling thread, so the context to draw in
    // must be made current first.
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    for (const UniformValue& entry : uniformValues)
        data.set(const_cast<Tintwork::UniformNode*>(entry.uniform), entry.value);

    // The infos are copied under the lock (the renderer may add some while
    // drawing), into a list each thread keeps for its uploads.
    thread_local std::vector<VxMaterialSamplerInfo*> infos;
    // getSamplerInfos appends, so entries left by this thread's previous call, perhaps for another
    // material, must go first.
    infos.clear();
    getSamplerInfos(infos);
    for (const VxMaterialSamplerInfo* info : infos) {
        const VxMaterialTextureInfo* texInfo =
            coordinator && info->source ? coordinator->textureForImage(info->source.get()) : nullptr;
        const Tintwork::Sampler& sampler = info->sampler;
        // obtainSamplerInfo alone creates an info without setting its sampler, so there may be
        // nothing to bind yet.
        if (!sampler.get())
            continue;
        if (texInfo)
            sampler.setWrapMode(texInfo->wrapMode);
        // The info's own texture wins over the coordinator's: own 7 with coordinator 9 binds 7,
        // own 0 binds 9. With neither, the sampler is skipped and keeps the texture it had.
        const unsigned own = info->textureID();
        unsigned id = own;
        if (id == 0 && texInfo)
            id = texInfo->getTextureID();
        if (id == 0)
            continue;
        sampler.setTexture(static_cast<int>(id));
        sampler.setWrapMode(info->attributes.wrapMode);
        data.set(sampler.textureMatrix, texInfo ? texInfo->textureMatrix : info->getPixelTransform());
        // The rectangle describes where the image lies in the coordinator's texture, so it is
        // uploaded just when that texture is the one bound.
        if (texInfo && own == 0)
            data.set(sampler.textureRect, texInfo->rect);
    }
}

// --- Debug output ------------------------------------------------------------------------

void VxMaterial::printMaterial(std::ostream& out, int indent, bool showParts) const
{
    // A material named "wood" with three list entries and two samplers prints as
    // VxMaterial("wood", parts 1, 3 uniforms, 2 samplers). The uniform count includes repeated
    // entries for one uniform.
    indentBy(out, indent);
    out << "VxMaterial(\"" << name.c_str() << "\"";
    if (showParts)
        out << ", parts " << parts();
    if (!uniformValues.empty())
        out << ", " << uniformValues.size() << " uniforms";
    std::size_t samplers = 0;
    {
        // The count is read in a scope of its own because printMaterialDetails takes the same
        // lock; it must be released before that call.
        std::lock_guard<KWSpinLock> lock(_samplerLock);
        samplers = _samplerInfos.size();
    }
    if (samplers)
        out << ", " << samplers << " samplers";
    out << ")\n";
    printMaterialDetails(out, indent);
}

void VxMaterial::printMaterialDetails(std::ostream& out, int indent) const
{
    std::vector<const VxString*> names;
    std::map<std::string, const Tintwork::Value*> values;
    for (const UniformValue& entry : uniformValues) {
        const VxString* n = entry.uniform ? &entry.uniform->name : nullptr;
        names.push_back(n);
        // Keyed by name, so a later entry replaces an earlier one, while names keeps both. With
        // globalAlpha recorded as 0.25 and then 1, two lines are printed, both showing the last
        // value.
        values[n ? n->str() : std::string()] = &entry.value;
    }
    std::stable_sort(names.begin(), names.end(), uniform_order);
    indentBy(out, indent + 1);
    out << "Uniforms:\n";
    for (const VxString* n : names) {
        indentBy(out, indent + 2);
        // Must build the key just as the loop above does, with the empty string for a missing
        // name, or values[key] would insert a null pointer and the call on it would fail.
        const std::string key = n ? n->str() : std::string();
        out << key << " = " << values[key]->repr().str() << "\n";
    }
    indentBy(out, indent + 1);
    out << "Textures:\n";
    std::lock_guard<KWSpinLock> lock(_samplerLock);
    for (const auto& [node, info] : _samplerInfos) {
        // Infos without attributes are still listed, since nothing says whether they are in use.
        if (info->hasAttributes && !info->attributes.used)
            continue;
        indentBy(out, indent + 2);
        const Rasterine::TextureHandle texture = info->getTexture();
        const int width = texture.isNull() ? 0 : texture.getWidth();
        const int height = texture.isNull() ? 0 : texture.getHeight();
        out << (node ? node->name.str() : std::string()) << ": " << width << " x " << height << " ";
        if (info->hasAttributes) {
            const SamplerAttributes& a = info->attributes;
            out << "[";
            if (a.triplanar)
                out << " triplanar";
            if (a.rotateSideTexture)
                out << " rotateSideTexture";
            if (a.invert)
                out << " invert";
            // The height flag is shown just when a bump kind is set.
            if (a.bumpKind != 0 && a.bumpIsHeight)
                out << " bumpIsHeight";
            if (a.mipmap)
                out << " mipmap";
            if (a.gradient)
                out << " gradient";
            if (a.checkTransparency)
                out << " checkTransparency";
            out << " ]";
        } else {
            out << "no attributes";
        }
        out << "\n";
    }
}

// --- Standard uniforms -------------------------------------------------------------------

#define VX_SCENE_UNIFORM(member, text, type, shape)                                                                    \
    const Tintwork::Uniform& VxMaterial::member()                                                                      \
    {                                                                                                                  \
        static const Tintwork::Uniform u = sceneUniform(text, Tintwork::type, Tintwork::shape);                        \
        return u;                                                                                                      \
    }

// Each line defines one accessor whose node is made on its first call, which avoids dependence on
// static initialisation order between source files. The quoted text is the uniform's name and can
// differ from the accessor's: perObjectTintColor is "perObjColor".
VX_SCENE_UNIFORM(modelMatrix, "modelMatrix", TypeFloat, ShapeMat4)
VX_SCENE_UNIFORM(viewMatrix, "viewMatrix", TypeFloat, ShapeMat4)
VX_SCENE_UNIFORM(rootMatrix, "rootMatrix", TypeFloat, ShapeMat4)
VX_SCENE_UNIFORM(eyePosH, "eyePosH", TypeFloat, ShapeVec4)
VX_SCENE_UNIFORM(inverseViewMatrix, "inverseViewMatrix", TypeFloat, ShapeMat4)
VX_SCENE_UNIFORM(projectionMatrix, "projectionMatrix", TypeFloat, ShapeMat4)
VX_SCENE_UNIFORM(placementMatrix, "placementMatrix", TypeFloat, ShapeMat4)
VX_SCENE_UNIFORM(placementBoundsMatrix, "placementBoundsMatrix", TypeFloat, ShapeMat4)
VX_SCENE_UNIFORM(placementJitterX, "placementJitterX", TypeFloat, ShapeVec2)
VX_SCENE_UNIFORM(placementJitterY, "placementJitterY", TypeFloat, ShapeVec2)
VX_SCENE_UNIFORM(placementJitterZ, "placementJitterZ", TypeFloat, ShapeVec2)
VX_SCENE_UNIFORM(index, "index", TypeInt, ShapeScalar)
VX_SCENE_UNIFORM(perObjectTintColor, "perObjColor", TypeFloat, ShapeVec3)
VX_SCENE_UNIFORM(perObjectOpacity, "perObjOpacity", TypeFloat, ShapeScalar)
VX_SCENE_UNIFORM(perObjectRecvShadows, "perObjectRecvShadows", TypeFloat, ShapeScalar)
VX_SCENE_UNIFORM(nearFadeZero, "nearFadeZero", TypeFloat, ShapeVec3)
VX_SCENE_UNIFORM(nearFadeOne, "nearFadeOne", TypeFloat, ShapeVec3)
VX_SCENE_UNIFORM(farFadeZero, "farFadeZero", TypeFloat, ShapeVec3)
VX_SCENE_UNIFORM(farFadeOne, "farFadeOne", TypeFloat, ShapeVec3)

#undef VX_SCENE_UNIFORM

const Tintwork::Uniform& VxMaterial::globalAlpha()
{
    // Declared in the material domain, unlike the scene uniforms above, because its value comes
    // from each material's setAlpha.
    static const Tintwork::Uniform alpha("globalAlpha", Tintwork::TypeFloat, Tintwork::ShapeScalar,
                                         Tintwork::ParameterDomain::material);
    return alpha;
}

const Tintwork::VarT<Tintwork::Node>& VxMaterial::modelViewMatrix()
{
    // An expression over the two shared uniforms, not a uniform itself: it takes no value of its
    // own and follows whatever is set for viewMatrix and modelMatrix.
    static const Tintwork::VarT<Tintwork::Node> m =
        (Tintwork::VarT<Tintwork::Node>(viewMatrix()) * Tintwork::VarT<Tintwork::Node>(modelMatrix()))
            .setName("modelViewMatrix");
    return m;
}

const Tintwork::VarT<Tintwork::Node>& VxMaterial::modelViewProjectionMatrix()
{
    // Reuses the modelViewMatrix node, so a program that needs both refers to one shared product.
    static const Tintwork::VarT<Tintwork::Node> m =
        (Tintwork::VarT<Tintwork::Node>(projectionMatrix()) * modelViewMatrix()).setName("modelViewProjectionMatrix");
    return m;
}

const Tintwork::VarT<Tintwork::Node>& VxMaterial::normalMatrix()
{
    // The inverse transpose keeps normals perpendicular under uneven scaling: a model-view scale
    // of (2, 1, 1) scales normals by (0.5, 1, 1). Translation plays no part, since just the xyz
    // part is used.
    static const Tintwork::VarT<Tintwork::Node> m =
        Tintwork::transpose(Tintwork::inverse(Tintwork::VarT<Tintwork::Node>(modelViewMatrix().xyz)))
            .setName("normalMatrix");
    return m;
}

const Tintwork::Sampler& VxMaterial::depthPeel()
{
    // One shared sampler node, so a texture bound to it serves the programs that sample it.
    static const Tintwork::Sampler2D sampler;
    return sampler;
}

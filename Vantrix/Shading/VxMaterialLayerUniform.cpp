/*
 * Keeps one process-wide table of uniform records, indexed by layer ID and shared by the layered
 * materials that ask for them. A lookup through get grows the table under a lock until the ID
 * exists, and fill gives each new record nodes whose names end in that ID. The nodes are shared,
 * but sampler attributes are held per material, so get also writes the default attributes into a
 * material that lacks them. A lookup without a material, as forID makes, leaves that step to a
 * later get that has one.
 */
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayer.h>

#include <kernwell/KWException.h>
#include <kernwell/KWSpinLock.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// The vector has no gaps: the record at index i has id i. The lock guards both growth and reading,
// since push_back may move the array of pointers while another thread indexes it. The records are
// separate heap objects, so pointers handed out earlier stay valid when the vector grows.
struct RecordTable {
    KWSpinLock lock;
    // Records and their nodes live as long as the process: programs keep
    // referring to them.
    std::vector<VxMaterialLayerUniform*> records;
};

RecordTable& table()
{
    // Created on first use, which the language makes thread-safe, and held by pointer so that no
    // destructor runs at process exit while other static objects may still refer to records.
    static auto* t = new RecordTable();
    return *t;
}

// Makes a name unique to one layer ID, so that several layers can sit in one program: "color" with
// id 2 becomes "color_2".
VxString suffixed(const VxString& name, int id)
{
    return VxString((name.str() + "_" + std::to_string(id)).c_str());
}

// Gives every node of a new record its name, type and shape. It runs once per record, before the
// record enters the table, because replacing a node later would cut off programs that already
// refer to the old one.
void fill(VxMaterialLayerUniform* r, int id)
{
    r->id = id;
    VxMaterialLayerUniform::setup(r->color, "color", id, Tintwork::TypeFloat, Tintwork::ShapeVec4);
    VxMaterialLayerUniform::setup(r->emissionColor, "emissionColor", id, Tintwork::TypeFloat, Tintwork::ShapeVec3);
    VxMaterialLayerUniform::setup(r->emissionIntensity, "emissionIntensity", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->emissionAlpha, "emissionAlpha", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->diffuseIntensity, "diffuseIntensity", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->diffuseAlpha, "diffuseAlpha", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->specularIntensity, "specularIntensity", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->shininess, "shininess", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->specularMetallicScalar, "specularMetallicScalar", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->envIntensity, "envIntensity", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->envShininess, "envShininess", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    // Calls without a type and shape pick the sampler overload, which also creates a matrix
    // uniform named after the sampler. For id 2 that one is "textureMap_2_pt", distinct from
    // "textureMapMatrix_2" set up further down.
    VxMaterialLayerUniform::setup(r->textureMap, "textureMap", id);
    VxMaterialLayerUniform::setup(r->extraTextureMap, "extraTextureMap", id);
    VxMaterialLayerUniform::setup(r->bumpMap, "bumpMap", id);
    VxMaterialLayerUniform::setup(r->bumpMapLean1, "bumpMapLean1", id);
    VxMaterialLayerUniform::setup(r->bumpMapLean2, "bumpMapLean2", id);
    VxMaterialLayerUniform::setup(r->specularShininessMap, "specularShininessMap", id);
    VxMaterialLayerUniform::setup(r->specularShininessBlackLevel, "specularShininessBlackLevel", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->specularShininessWhiteLevel, "specularShininessWhiteLevel", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->specularIntensityMap, "specularIntensityMap", id);
    VxMaterialLayerUniform::setup(r->specularIntensityBlackLevel, "specularIntensityBlackLevel", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->specularIntensityWhiteLevel, "specularIntensityWhiteLevel", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->specularAnisotropicAngleMap, "specularAnisotropicAngleMap", id);
    VxMaterialLayerUniform::setup(r->emissionMap, "emissionMap", id);
    VxMaterialLayerUniform::setup(r->maskMap, "maskMap", id);
    VxMaterialLayerUniform::setup(r->maskAmount, "maskAmount", id, Tintwork::TypeFloat, Tintwork::ShapeVec4);
    VxMaterialLayerUniform::setup(r->roughness, "roughness", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->soften, "soften", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->anisotropicPoint, "anisotropicPoint", id, Tintwork::TypeFloat, Tintwork::ShapeVec3);
    VxMaterialLayerUniform::setup(r->anisotropicAxis, "anisotropicAxis", id, Tintwork::TypeFloat, Tintwork::ShapeVec3);
    VxMaterialLayerUniform::setup(r->anisotropicGrooviness, "anisotropicGrooviness", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->textureMapMatrix, "textureMapMatrix", id, Tintwork::TypeFloat, Tintwork::ShapeMat4);
    VxMaterialLayerUniform::setup(r->extraTextureMapMatrix, "extraTextureMapMatrix", id, Tintwork::TypeFloat, Tintwork::ShapeMat4);
    VxMaterialLayerUniform::setup(r->bumpMapMatrix, "bumpMapMatrix", id, Tintwork::TypeFloat, Tintwork::ShapeMat4);
    VxMaterialLayerUniform::setup(r->bumpMapGain, "bumpMapGain", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->specularShininessMapMatrix, "specularShininessMapMatrix", id, Tintwork::TypeFloat, Tintwork::ShapeMat4);
    VxMaterialLayerUniform::setup(r->specularIntensityMapMatrix, "specularIntensityMapMatrix", id, Tintwork::TypeFloat, Tintwork::ShapeMat4);
    VxMaterialLayerUniform::setup(r->specularAnisotropicAngleMapMatrix, "specularAnisotropicAngleMapMatrix", id, Tintwork::TypeFloat, Tintwork::ShapeMat4);
    VxMaterialLayerUniform::setup(r->emissionMapMatrix, "emissionMapMatrix", id, Tintwork::TypeFloat, Tintwork::ShapeMat4);
    VxMaterialLayerUniform::setup(r->textureColorAdjustMatrix, "textureColorAdjustMatrix", id, Tintwork::TypeFloat, Tintwork::ShapeMat4);
    VxMaterialLayerUniform::setup(r->averageColor, "averageColor", id, Tintwork::TypeFloat, Tintwork::ShapeVec3);
    VxMaterialLayerUniform::setup(r->mixColor, "mixColor", id, Tintwork::TypeFloat, Tintwork::ShapeVec3);
    VxMaterialLayerUniform::setup(r->mixColorAmount, "mixColorAmount", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->fresnelExponent, "fresnelExponent", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->faceForeground, "faceForeground", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->edgeForeground, "edgeForeground", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->over, "over", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->blendAmount, "blendAmount", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
    VxMaterialLayerUniform::setup(r->occlusion, "occlusion", id, Tintwork::TypeFloat, Tintwork::ShapeScalar);
}

// The rows are filled by position in initializeSamplerAttributes, so the order of these fields
// must match the braces there.
struct AttributeRow {
    Tintwork::WrapMode wrap;
    std::int32_t bumpKind;
    bool mipmap;
    bool checkTransparency;
    bool lastFlag;
};

// Replaces the sampler's attributes in this material as a whole: fields that the row does not name
// return to the SamplerAttributes defaults, except for the used mark.
void writeRow(VxLayeredMaterial* material, const Tintwork::Sampler& sampler, const AttributeRow& row)
{
    VxMaterialSamplerInfo* info = material->obtainSamplerInfo(sampler.get());
    SamplerAttributes a;
    a.wrapMode = row.wrap;
    a.bumpKind = row.bumpKind;
    a.mipmap = row.mipmap;
    a.checkTransparency = row.checkTransparency;
    a.lastFlag = row.lastFlag;
    a.used = info->attributes.used; // a texture bound before the defaults keeps its mark
    info->attributes = a;
    // needsAttributes tests this flag, so later lookups do not write the defaults again over
    // settings the material has changed since.
    info->hasAttributes = true;
}

// Tests textureMap alone on behalf of all the record's samplers, which works because
// initializeSamplerAttributes writes them together. An info entry may exist without attributes,
// hence the second condition.
bool needsAttributes(VxLayeredMaterial* material, const VxMaterialLayerUniform* r)
{
    const VxMaterialSamplerInfo* info = material->getSamplerInfo(r->textureMap.get());
    return !info || !info->hasAttributes;
}

} // namespace

VxMaterialLayerUniform::VxMaterialLayerUniform() = default;

void VxMaterialLayerUniform::setup(Tintwork::Uniform& uniform, const VxString& name, int id, Tintwork::Type type,
                                   Tintwork::Shape shape)
{
    uniform = Tintwork::Uniform(suffixed(name, id), type, shape, Tintwork::ParameterDomain::material);
}

void VxMaterialLayerUniform::setup(Tintwork::Sampler& sampler, const VxString& name, int id)
{
    const VxString full = suffixed(name, id);
    // The sampler is assigned before its texture matrix, since the assignment replaces the whole
    // object and would discard a matrix set earlier.
    sampler = Tintwork::Sampler(new Tintwork::SamplerNode(3553, false, false, false, full));
    static_cast<Tintwork::Uniform&>(sampler.textureMatrix) =
        Tintwork::Uniform(VxString((full.str() + "_pt").c_str()), Tintwork::TypeFloat, Tintwork::ShapeMat4,
                          Tintwork::ParameterDomain::material);
}

VxMaterialLayerUniform* VxMaterialLayerUniform::get(VxLayeredMaterial* material, int id)
{
    // A layer that has not entered a stack still has ID -1 and ends here, before the table is
    // touched.
    if (id < 0)
        throw KWBadIndexException("index out of range");
    RecordTable& t = table();
    std::lock_guard<KWSpinLock> lock(t.lock);
    if (id < static_cast<int>(t.records.size())) {
        VxMaterialLayerUniform* r = t.records[static_cast<std::size_t>(id)];
        // The record may have been created for another material or by forID, so this material can
        // still be without its attributes.
        if (material && needsAttributes(material, r))
            initializeSamplerAttributes(material, r);
        return r;
    }
    // Fills the table up to the requested ID: with two records present, id 4 creates records 2, 3
    // and 4 and returns the last. A large ID therefore also costs all the records below it.
    for (int k = static_cast<int>(t.records.size()); k <= id; ++k) {
        auto* r = new VxMaterialLayerUniform();
        fill(r, k);
        t.records.push_back(r);
        // The material receives defaults for the records created on the way too, not just for the
        // one requested.
        if (material)
            initializeSamplerAttributes(material, r);
    }
    return t.records[static_cast<std::size_t>(id)];
}

VxMaterialLayerUniform* VxMaterialLayerUniform::get(VxLayeredMaterial* material, const KWPtr<VxMaterialLayer>& layer)
{
    // The pointer is checked first because the layer's ID is read through it.
    if (!layer)
        throw_KWNullPointerException(false);
    return get(material, layer->getLayerID());
}

// The reference can be kept, since records are never deleted or moved.
const VxMaterialLayerUniform& VxMaterialLayerUniform::forID(std::int32_t id) { return *get(nullptr, id); }

void VxMaterialLayerUniform::initializeSamplerAttributes(VxLayeredMaterial* material, VxMaterialLayerUniform* r)
{
    // This row differs from plain just in checkTransparency, which is set for the two colour
    // textures and for no other sampler.
    const AttributeRow texture{Tintwork::WrapNone, 0, true, true, false};
    const AttributeRow plain{Tintwork::WrapNone, 0, true, false, false};
    writeRow(material, r->textureMap, texture);
    writeRow(material, r->extraTextureMap, texture);
    // The bump kind tells the three bump samplers apart, as 1, 2 and 3; every other row has 0.
    writeRow(material, r->bumpMap, {Tintwork::WrapNone, 1, true, false, false});
    writeRow(material, r->bumpMapLean1, {Tintwork::WrapNone, 2, true, false, false});
    writeRow(material, r->bumpMapLean2, {Tintwork::WrapNone, 3, true, false, false});
    writeRow(material, r->specularShininessMap, {Tintwork::WrapRepeat, 0, true, false, false});
    writeRow(material, r->specularIntensityMap, {Tintwork::WrapRepeat, 0, true, false, false});
    // The one row with mipmap off and lastFlag on; it shares the repeat wrap mode with the two
    // specular maps above.
    writeRow(material, r->specularAnisotropicAngleMap, {Tintwork::WrapRepeat, 0, false, false, true});
    writeRow(material, r->emissionMap, plain);
    writeRow(material, r->maskMap, plain);
}

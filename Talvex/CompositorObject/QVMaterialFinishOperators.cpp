/*
 * Changes the specular layers of a renderer material for two finishes, polish and enamel, by
 * hanging shader operators on them. The builders at the end find or append the layers, wrap new
 * operators around those already there, and store the amounts as uniform values of the material.
 * An operator evaluates the one it wraps first and then applies its own uniform to the result. The
 * uniform handles come from a locked, process-wide table indexed by layer ID, so materials share
 * the handles while the amounts are stored per material.
 */
#include <Talvex/CompositorObject/QVMaterialFinishOperators.h>

#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialTextureMaps.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayerBase.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxLightProperties.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KWWorkingColor.h>

#include <mutex>
#include <string>
#include <typeinfo>

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

// The index into `records` is the layer ID, and an ID not asked for yet is an empty pointer.
// Holding the records by pointer matters: growing the vector moves the pointers, not the records,
// so the raw uniform addresses kept by operators stay valid.
struct FinishUniformTable {
    KWSpinLock lock;
    std::vector<std::shared_ptr<FinishUniforms>> records;
};

// The first call makes the table, and the language makes that initialisation thread-safe. As it is
// never deleted, operators destroyed late in shutdown still point at live uniforms.
FinishUniformTable& finishUniforms()
{
    static FinishUniformTable* table = new FinishUniformTable; // kept for the life of the process
    return *table;
}

// Compared with a strict less-than, so an opacity of exactly 0.00001 still takes effect while
// 0.000005 does not.
constexpr double kLeastOpacity = 0.00001;

// The using declaration keeps the base class's other eval() overloads visible, which the override
// below would otherwise hide.
class UndoBumpOperator : public VxMaterialLayerOperator {
public:
    using VxMaterialLayerOperator::eval;
    void eval(const LayerContext&, SurfaceProperties& surface) override
    {
        // Has to come before the offset, which is computed from the new normal.
        surface.normal = Tintwork::normalize(surface.geometricNormal);
        // The bump record follows the normal: no offset from the surface's own.
        surface.normalOffset = surface.normal - surface.geometricNormal;
    }
};

// Takes the largest factor rather than the sum. Factors of 0.2 and 0.6 leave 1 − 0.6 = 0.4 of the
// summed specular light, whereas adding up two factors of 0.6 would give a negative multiplier.
class FresnelOperator : public VxMaterialLayerOperator {
public:
    using VxMaterialLayerOperator::eval;
    void eval(const LayerContext& context, SurfaceProperties& surface) override
    {
        // Starting from 0 means that with no lights, or just unset ones, the specular light is
        // multiplied by 1 and stays as it was.
        Var strongest(0.0);
        for (const VxLight& light : context.lights) {
            if (light.type == VxLight::kUnset)
                continue;
            VxLightProperties properties(light, VxLightInfo::get(light), surface, context.shadows);
            strongest = Tintwork::max(strongest,
                                      SpecularMaterialLayerBase::simpleFresnel(surface, properties.lightVector));
        }
        surface.specularAccum = (Var(1.0) - strongest) * surface.specularAccum;
    }
};

// The qualified call skips virtual dispatch. A plain self.writeHash() would land in the override
// that called this helper and recurse without end. The hash then runs down the chain until an
// operator has no `next`.
void writeOperatorHash(VxMaterialLayerOperator& self, const KWPtr<VxMaterialLayerOperator>& next,
                       KWHashWriteStream& out)
{
    self.VxMaterialLayerOperator::writeHash(out);
    if (next)
        next->writeHash(out);
}

// Both append functions call this first, so the exception leaves the material's layers untouched.
VxLayeredMaterial& operatorsMaterial(QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    if (!info.layeredMaterial)
        throw KWNullPointerException();
    return *info.layeredMaterial;
}

// Without render parameters the description's layers are built for time zero.
CMTime operatorsTime(const QVMaterialLayerBase::LayeredMaterialInfo& info)
{
    return info.renderParams ? info.renderParams->getTime() : kCMTimeZero;
}

} // namespace

// For "glossiness" and layer 7 the name is "glossiness7". The handle is overwritten, so
// setUpFinishUniforms() calls this just for a record it has newly made.
void setUpOneUniform(Tintwork::Uniform& uniform, const char* word, std::int32_t layerID)
{
    const std::string name = std::string(word) + std::to_string(layerID);
    uniform = Tintwork::Uniform(VxString(name.c_str()), Tintwork::TypeFloat, Tintwork::ShapeScalar,
                                Tintwork::ParameterDomain::material);
}

FinishUniforms& setUpFinishUniforms(std::int32_t layerID)
{
    // Must precede the cast below, which would turn −1 into a huge index and resize the table to
    // match.
    if (layerID < 0)
        throw KWBadIndexException();
    FinishUniformTable& table = finishUniforms();
    std::lock_guard<KWSpinLock> hold(table.lock);
    const auto index = static_cast<std::size_t>(layerID);
    // On an empty table, ID 7 gives eight entries, with 0 to 6 left empty until they are asked
    // for.
    if (table.records.size() <= index)
        table.records.resize(index + 1);
    std::shared_ptr<FinishUniforms>& record = table.records[index];
    // Test and creation happen under the same lock, so two threads asking for one ID get the same
    // record, with both uniforms set up.
    if (!record) {
        record = std::make_shared<FinishUniforms>();
        setUpOneUniform(record->glossiness, "glossiness", layerID);
        setUpOneUniform(record->reflectivity, "reflectivity", layerID);
    }
    return *record;
}

// With g = 0.75 this is 0.5·x + 0.5, so x = 0.4 becomes 0.7. x = 1 stays 1 for any g, and for g
// from 0.5 to 1 an x between 0 and 1 stays in that range.
Var adjustShininessUp(const Var& x, const Var& g)
{
    const Var t1 = Var(2) * g;
    const Var t2 = Var(2) - t1;
    const Var t3 = t2 * x;
    // Built a second time instead of reusing t1, as part of the fixed node order; the value is the
    // same.
    const Var t4 = Var(2) * g;
    const Var t5 = t3 + t4;
    return t5 - Var(1);
}

// With g = 0.25 the factor is 0.5, so x = 0.8 becomes 0.4.
Var adjustShininessDown(const Var& x, const Var& g)
{
    const Var t = Var(2) * g;
    return t * x;
}

// --- Operators ---------------------------------------------------------------------

ApplyGlossinessUp::ApplyGlossinessUp(std::int32_t layerID) : uniform(&setUpFinishUniforms(layerID).glossiness) {}

void ApplyGlossinessUp::eval(const LayerContext& context, SurfaceProperties& surface)
{
    // The wrapped operator goes first, so the amount below applies to its result and the operator
    // attached last has the final say.
    if (next)
        next->eval(context, surface);
    surface.specularShininess = adjustShininessUp(surface.specularShininess, Var(*uniform));
    surface.envShininess = adjustShininessUp(surface.envShininess, Var(*uniform));
}

// Runs the same chain on a single value instead of the surface's light and environment pair.
void ApplyGlossinessUp::eval(const LayerContext& context, Var& value)
{
    if (next)
        next->eval(context, value);
    value = adjustShininessUp(value, Var(*uniform));
}

void ApplyGlossinessUp::writeHash(KWHashWriteStream& out) { writeOperatorHash(*this, next, out); }

// Keeps just the address of the uniform in the shared table, whose records are neither moved nor
// freed.
ApplyGlossinessDown::ApplyGlossinessDown(std::int32_t layerID) : uniform(&setUpFinishUniforms(layerID).glossiness)
{
}

void ApplyGlossinessDown::eval(const LayerContext& context, SurfaceProperties& surface)
{
    // Order matters when the two kinds are chained. From 0.8, down by 0.25 and then up by 0.75
    // gives 0.4 and then 0.7; the other way round gives 0.9 and then 0.45.
    if (next)
        next->eval(context, surface);
    surface.specularShininess = adjustShininessDown(surface.specularShininess, Var(*uniform));
    surface.envShininess = adjustShininessDown(surface.envShininess, Var(*uniform));
}

void ApplyGlossinessDown::eval(const LayerContext& context, Var& value)
{
    if (next)
        next->eval(context, value);
    value = adjustShininessDown(value, Var(*uniform));
}

void ApplyGlossinessDown::writeHash(KWHashWriteStream& out) { writeOperatorHash(*this, next, out); }

ApplyReflectivity::ApplyReflectivity(std::int32_t layerID) : uniform(&setUpFinishUniforms(layerID).reflectivity) {}

// Being plain factors, chained reflectivities multiply: 0.5 and 0.8 leave 0.4 of the intensity, in
// either order.
void ApplyReflectivity::eval(const LayerContext& context, SurfaceProperties& surface)
{
    if (next)
        next->eval(context, surface);
    surface.specularIntensity = surface.specularIntensity * Var(*uniform);
    surface.envIntensity = surface.envIntensity * Var(*uniform);
}

void ApplyReflectivity::eval(const LayerContext& context, Var& value)
{
    if (next)
        next->eval(context, value);
    value = value * Var(*uniform);
}

void ApplyReflectivity::writeHash(KWHashWriteStream& out) { writeOperatorHash(*this, next, out); }

// The operator class is local to this source file, so other code obtains one through this function
// and sees the base type.
KWPtr<VxMaterialLayerOperator> QVMakeUndoBumpOperator()
{
    return KWPtr<VxMaterialLayerOperator>(new UndoBumpOperator());
}

KWPtr<VxMaterialLayerOperator> QVMakeFinishFresnelOperator()
{
    return KWPtr<VxMaterialLayerOperator>(new FresnelOperator());
}

// --- Carrier layer ------------------------------------------------------------------

DummyMaterialLayer::DummyMaterialLayer(std::intptr_t sourceID) : VxMaterialLayer(sourceID)
{
    affectedByBump = false;
}

DummyMaterialLayer::~DummyMaterialLayer() = default;

void DummyMaterialLayer::addOperator(const KWPtr<VxMaterialLayerOperator>& op) { operators.push_back(op); }

void DummyMaterialLayer::computeColor(const LayerContext& context, SurfaceProperties& surface)
{
    executeOperators(context, surface);
}

void DummyMaterialLayer::executeOperators(const LayerContext& context, SurfaceProperties& surface)
{
    // An empty entry is noticed when its turn comes, after the operators before it have already
    // changed the surface.
    for (const KWPtr<VxMaterialLayerOperator>& op : operators) {
        if (!op)
            throw KWNullPointerException();
        op->eval(context, surface);
    }
}

// --- Builders ---------------------------------------------------------------------------

void findSpecularLayers(const VxLayeredMaterial& material, std::vector<SpecularMaterialLayerBase*>& out)
{
    // appendPolishToMaterial() passes the same vector twice, so old results have to go.
    out.clear();
    const auto& layers = material.getLayers();
    std::intptr_t previous = 0;
    // Counts down from the top layer; testing before the decrement ends the loop at once for an
    // empty material, without an unsigned wrap.
    for (std::size_t i = layers.size(); i-- > 0;) {
        VxMaterialLayer* layer = layers[i].get();
        // Layers above the first specular one are passed over whatever their source; after that a
        // change of source ends the search. From the top, plain C, specular B, plain B, specular
        // B, specular A yields the two B layers.
        if (!out.empty() && layer->getSourceID() != previous)
            break;
        // Updated for plain layers too, so a non-specular layer of the same source does not break
        // the run.
        previous = layer->getSourceID();
        if (auto* specular = dynamic_cast<SpecularMaterialLayerBase*>(layer))
            out.push_back(specular);
    }
}

void attachPolish(const QVMaterialCompoundLayer& finish, SpecularMaterialLayerBase& layer,
                  VxLayeredMaterial& material, double glossiness, double reflectivity, double opacity)
{
    // Returns before the carrier is made, so a polish this faint adds no layer at all.
    if (opacity < kLeastOpacity)
        return;
    // Holds no operators; it is there for its ID, which names this polish's uniforms. Not being a
    // specular layer, it is passed over when a later polish searches from the top.
    KWPtr<DummyMaterialLayer> carrier(new DummyMaterialLayer(finish.rendererSource()));
    material.appendLayer(carrier);
    const std::int32_t id = carrier->getID();
    // Opacity blends towards the neutral 0.5: glossiness 0.9 at opacity 0.5 gives 0.7. For
    // opacities from 0.00001 to 1, g stays on the same side of 0.5 as glossiness, so the test
    // below picks the operator that fits it.
    const double g = 0.5 + (glossiness - 0.5) * opacity;
    if (glossiness <= 0.5) {
        KWPtr<ApplyGlossinessDown> down(new ApplyGlossinessDown(id));
        // The layer's present operator is saved in `next` before being replaced; swapping these
        // two lines would make the new operator wrap itself.
        down->next = layer.glossinessOperator;
        layer.glossinessOperator = down;
        material.addUniformValue(*down->uniform, g);
    } else {
        KWPtr<ApplyGlossinessUp> up(new ApplyGlossinessUp(id));
        up->next = layer.glossinessOperator;
        layer.glossinessOperator = up;
        material.addUniformValue(*up->uniform, g);
    }
    KWPtr<ApplyReflectivity> reflect(new ApplyReflectivity(id));
    reflect->next = layer.reflectivityOperator;
    layer.reflectivityOperator = reflect;
    // Here the neutral amount is 1: reflectivity 0.4 at opacity 0.5 gives 0.7.
    material.addUniformValue(*reflect->uniform, 1.0 + (reflectivity - 1.0) * opacity);
}

void appendPolishToMaterial(const QVMaterialCompoundLayer& finish, QVMaterialLayerBase::LayeredMaterialInfo& info,
                            const rt::PropertyList& descriptions, double glossiness, double reflectivity,
                            double opacity)
{
    VxLayeredMaterial& material = operatorsMaterial(info);
    std::vector<SpecularMaterialLayerBase*> layers;
    findSpecularLayers(material, layers);
    if (layers.empty()) {
        finish.appendLayers(info, operatorsTime(info), descriptions);
        // The second search may still find nothing, in which case the loop below does no work.
        findSpecularLayers(material, layers);
    }
    // attachPolish() appends a carrier to the material on each pass that takes effect. The loop
    // walks its own list of layer pointers, so the material's growing layer list does not disturb
    // it.
    for (SpecularMaterialLayerBase* layer : layers)
        attachPolish(finish, *layer, material, glossiness, reflectivity, opacity);
}

void appendEnamelToMaterial(const QVMaterialCompoundLayer& finish, QVMaterialLayerBase::LayeredMaterialInfo& info,
                            const rt::PropertyList& descriptions, double glossiness, const KWWorkingColor& highlight,
                            double reflectivity, double opacity)
{
    VxLayeredMaterial& material = operatorsMaterial(info);
    KWPtr<DummyMaterialLayer> carrier(new DummyMaterialLayer(finish.rendererSource()));
    carrier->addOperator(QVMakeUndoBumpOperator());
    // Done before the description's layers are appended, so the place is chosen from the layers
    // the material already had.
    QVInsertLayerBelowGroupAffectedByBump(material, carrier);
    finish.appendLayers(info, operatorsTime(info), descriptions);
    const auto& layers = material.getLayers();
    // A description whose top layer is no highlight has nothing to enamel.
    auto* top = layers.empty() ? nullptr : dynamic_cast<SpecularMaterialLayer*>(layers.back().get());
    // Unlike a faint polish, a faint enamel leaves the carrier and the description's layers in the
    // material.
    if (!top || opacity < kLeastOpacity)
        return;
    // The specular layer's own ID names the reflectivity uniform here, not the carrier's.
    const std::int32_t id = top->getID();
    KWPtr<ApplyReflectivity> reflect(new ApplyReflectivity(id));
    reflect->next = top->reflectivityOperator;
    top->reflectivityOperator = reflect;
    material.addUniformValue(*reflect->uniform, 1.0 + (reflectivity - 1.0) * opacity);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&material, id);
    // From here on opacity plays no part: colour and shininess are written in full, and just the
    // reflectivity above was blended.
    top->colorModel = VxMaterialLayer::Solid;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    highlight.getRGBA(r, g, b, a);
    material.addUniformValue(u.color, static_cast<double>(r), static_cast<double>(g), static_cast<double>(b),
                             static_cast<double>(a));
    material.addUniformValue(u.shininess, glossiness);
    material.addUniformValue(u.envShininess, glossiness);
    // Replaces the layer's Fresnel operator instead of wrapping it, as the new one has no `next`.
    top->fresnelOperator = QVMakeFinishFresnelOperator();
}

/*
 * Gives materials their scene-object defaults, the uniforms they share and an ordered list of
 * uniform values. The shared uniforms are function-local statics, and list entries are matched by
 * node address, not by name. Values are only ever appended here, so a lookup must choose between
 * the first and the last entry for a uniform.
 */
#include <Vantrix/Shading/VxMaterial.h>

#include <Vantrix/Shading/YDNode.h>

#include <atomic>
#include <ostream>

namespace {

// Relaxed access is enough because the flag stands alone: no other data is published through it.
std::atomic<bool> printShaders{false};

} // namespace

void VxMaterial::setPrintShaders(bool print)
{
    printShaders.store(print, std::memory_order_relaxed);
}

bool VxMaterial::getPrintShaders()
{
    return printShaders.load(std::memory_order_relaxed);
}

VxMaterial::VxMaterial() = default;
// A copy takes over the list with its raw node pointers, so both materials refer to the same
// uniform nodes.
VxMaterial::VxMaterial(const VxMaterial& other) = default;
VxMaterial& VxMaterial::operator=(const VxMaterial& other) = default;
VxMaterial::~VxMaterial() = default;

void VxMaterial::localBoundingBox(KWBox<double>& box) const { box = KWBox<double>(); }

KWVector4<double> VxMaterial::plane() const { return KWVector4<double>(0, 0, 0, 0); }

VxRayHit VxMaterial::cast(const KWRay3<double>&, VxSceneInstance*) { return VxRayHit(); }

void VxMaterial::print(std::ostream& out, int indent) const
{
    for (int i = 0; i < indent; ++i)
        out << "  ";
    out << "VxMaterial(\"" << name.c_str() << "\"" << ", compositeOrder=";
    printCompositeOrder(out);
    out << ")\n";
    printTransform(out, indent);
}

Tintwork::VarT<Tintwork::Node> VxMaterial::rootMatrix()
{
    // One node for every program, so that a value set for it reaches each.
    static const Tintwork::Uniform matrix("VxMaterial_rootMatrix", Tintwork::TypeFloat, Tintwork::ShapeMat4,
                                          Tintwork::ParameterDomain::scene);
    return matrix;
}

Tintwork::VarT<Tintwork::Node> VxMaterial::modelMatrix()
{
    static const Tintwork::Uniform matrix("VxMaterial_modelMatrix", Tintwork::TypeFloat, Tintwork::ShapeMat4,
                                          Tintwork::ParameterDomain::scene);
    return matrix;
}

const Tintwork::Uniform& VxMaterial::globalAlpha()
{
    static const Tintwork::Uniform alpha("globalAlpha", Tintwork::TypeFloat, Tintwork::ShapeScalar,
                                         Tintwork::ParameterDomain::material);
    return alpha;
}

void VxMaterial::appendUniformValue(const Tintwork::Uniform& uniform, const Tintwork::Value& value)
{
    UniformValue entry;
    // Only the raw pointer is stored, so the uniform's node must outlive this material and its
    // copies.
    entry.uniform = uniform.get();
    entry.value = value;
    uniformValues.push_back(entry);
}

void VxMaterial::appendUniformValue(const Tintwork::Uniform& uniform, double value)
{
    Tintwork::Value v;
    v.set(Tintwork::TypeFloat, Tintwork::ShapeScalar, &value);
    appendUniformValue(uniform, v);
}

void VxMaterial::appendUniformValue(const Tintwork::Uniform& uniform, double x, double y, double z, double w)
{
    const double values[4] = {x, y, z, w};
    Tintwork::Value v;
    v.set(Tintwork::TypeFloat, Tintwork::ShapeVec4, values);
    appendUniformValue(uniform, v);
}

const Tintwork::Value* VxMaterial::get(const Tintwork::Uniform& uniform) const
{
    // For the entries (a, 1), (b, 2), (a, 3) this returns 1 for a, while getInForce returns 3. The
    // pointer leads into the vector, so a later append may invalidate it.
    for (const UniformValue& entry : uniformValues)
        if (entry.uniform == uniform.get())
            return &entry.value;
    return nullptr;
}

const Tintwork::Value* VxMaterial::getInForce(const Tintwork::Uniform& uniform) const
{
    // Searching from the back finds the value applied last in list order.
    for (auto it = uniformValues.rbegin(); it != uniformValues.rend(); ++it)
        if (it->uniform == uniform.get())
            return &it->value;
    return nullptr;
}

/*
 * Builds the shader for a solid coloured in bands along world z, and keeps the per-band uniforms
 * it reads. makeProgram asks the shared registry for each band's position and colour and chains
 * them into one expression. The values stay uniforms, so only the band count shapes the program,
 * and that count is the whole hash.
 */
#include <Vantrix/VxOutlineMaterial.h>

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMutex.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace {

Tintwork::Uniform bandUniform(const char* name, std::int32_t band, Tintwork::Shape shape)
{
    const std::string full = std::string(name) + "_" + std::to_string(band);
    return Tintwork::Uniform(VxString(full.c_str()), Tintwork::TypeFloat, shape, Tintwork::ParameterDomain::material);
}

} // namespace

VxOutlineInfo::VxOutlineInfo(std::int32_t band)
    : position(bandUniform("position", band, Tintwork::ShapeScalar)),
      color(bandUniform("color", band, Tintwork::ShapeVec4))
{
}

VxOutlineInfo* VxOutlineInfo::get(std::int32_t band)
{
    static KWMutex* lock = new KWMutex();
    static auto* infos = new std::map<std::int32_t, std::unique_ptr<VxOutlineInfo>>();
    // Held across both the lookup and the creation, so two threads asking for a new band get the
    // same object. The map owns it through a unique_ptr, so its address stays fixed as bands are
    // added.
    KWLockGuard<KWMutex> hold(*lock);
    std::unique_ptr<VxOutlineInfo>& info = (*infos)[band];
    if (!info)
        info = std::make_unique<VxOutlineInfo>(band);
    return info.get();
}

VxOutlineMaterial::VxOutlineMaterial() = default;
VxOutlineMaterial::~VxOutlineMaterial() = default;

void VxOutlineMaterial::printMaterialDetails(std::ostream& out, int indent) const
{
    for (int i = 0; i < indent + 1; ++i)
        out << "  ";
    out << bandCount << "bands \n";
}

void VxOutlineMaterial::writeHash(KWHashWriteStream& out) const { out.writeValue(bandCount); }

KWHash128 VxOutlineMaterial::getHash() const
{
    KWHashWriteStream out;
    writeHash(out);
    return out.getHash();
}

KWPtr<Tintwork::Program> VxOutlineMaterial::makeProgram(const VxContext&)
{
    using Var = Tintwork::VarT<Tintwork::Node>;
    KWPtr<Tintwork::Program> program(new Tintwork::Program());
    const Var vertex(Tintwork::vertex.gl_Vertex);
    // The position drops z to 0 while the bands below read z from the full vertex, so the
    // flattened shape keeps the colours of its heights.
    program->vertexProgram.gl_Position =
        modelViewProjectionMatrix() * Tintwork::Vec4(Var(vertex.x), Var(vertex.y), Var(0.0), Var(vertex.w));
    const Var world = Var(modelMatrix()) * vertex;
    const Var t(world.z);
    const Var w = 1.5 * Tintwork::fwidth(t);
    Var colour = Var(getInfo(0)->color);
    Var edge = Var(getInfo(0)->position);
    // A band starts where the one before it ends, so edge is used before it is replaced. With two
    // bands, color_0 gives way to color_1 at position_0, and the fade-out after the loop falls at
    // position_1.
    for (std::int32_t band = 1; band < bandCount; ++band) {
        const Var s = Tintwork::smoothstep(edge - 0.5 * w, edge + 0.5 * w, t);
        colour = Tintwork::mix(colour, Var(getInfo(band)->color), s);
        edge = Var(getInfo(band)->position);
    }
    const Var s = Tintwork::smoothstep(edge - 0.5 * w, edge + 0.5 * w, t);
    program->fragmentProgram.gl_FragColor = colour * (1.0 - s);
    return program;
}

bool VxOutlineMaterial::isOpaque(const VxTextureEvaluator*) const { return false; }

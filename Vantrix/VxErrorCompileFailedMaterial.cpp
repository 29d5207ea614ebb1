/*
 * Supplies a flat-colour program built from color by makeFlatColorProgram, with the context and
 * evaluator ignored. The hash is taken from a fixed string alone, so objects with different
 * colours hash alike.
 */
#include <Vantrix/VxErrorCompileFailedMaterial.h>

#include <Vantrix/detail/VxFallbackProgram.h>

#include <kernwell/KWHashWriteStream.h>

VxErrorCompileFailedMaterial::VxErrorCompileFailedMaterial() = default;
VxErrorCompileFailedMaterial::~VxErrorCompileFailedMaterial() = default;

KWHash128 VxErrorCompileFailedMaterial::getHash() const
{
    KWHashWriteStream out;
    out.writeValue("VxErrorCompileFailedMaterial");
    return out.getHash();
}

KWPtr<Tintwork::Program> VxErrorCompileFailedMaterial::makeProgram(const VxContext&) { return makeFlatColorProgram(color); }

bool VxErrorCompileFailedMaterial::isOpaque(const VxTextureEvaluator*) const { return true; }

/*
 * Hands color to makeFlatColorProgram for the program and reports itself opaque without asking the
 * evaluator.
 */
#include <Vantrix/VxErrorLimitsExceededMaterial.h>

#include <Vantrix/detail/VxFallbackProgram.h>

#include <kernwell/KWHashWriteStream.h>

VxErrorLimitsExceededMaterial::VxErrorLimitsExceededMaterial() = default;
VxErrorLimitsExceededMaterial::~VxErrorLimitsExceededMaterial() = default;

KWHash128 VxErrorLimitsExceededMaterial::getHash() const
{
    KWHashWriteStream out;
    // This constant is the whole hash input: color does not enter, so two objects of different
    // colours give equal hashes.
    out.writeValue(std::int32_t(54321));
    return out.getHash();
}

KWPtr<Tintwork::Program> VxErrorLimitsExceededMaterial::makeProgram(const VxContext&) { return makeFlatColorProgram(color); }

bool VxErrorLimitsExceededMaterial::isOpaque(const VxTextureEvaluator*) const { return true; }

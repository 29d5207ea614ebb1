#include <Vantrix/VxVramLimitsExceededMaterial.h>

#include <Vantrix/detail/VxFallbackProgram.h>

#include <kernwell/KWHashWriteStream.h>

VxVramLimitsExceededMaterial::VxVramLimitsExceededMaterial() = default;
VxVramLimitsExceededMaterial::~VxVramLimitsExceededMaterial() = default;

KWHash128 VxVramLimitsExceededMaterial::getHash() const
{
    KWHashWriteStream out;
    out.writeValue(std::int32_t(7654321));
    for (int i = 0; i < 4; ++i)
        out.writeValue(color[i]);
    return out.getHash();
}

KWPtr<Tintwork::Program> VxVramLimitsExceededMaterial::makeProgram(const VxContext&) { return makeFlatColorProgram(color); }

bool VxVramLimitsExceededMaterial::isOpaque(const VxTextureEvaluator*) const { return true; }

/*
 * Sums several point lights over one plane, starting from the input pixel. Shade finds the surface
 * point once, then works out each light's distance, attenuation, diffuse and optional specular
 * part. Normal, eye, shininess and matrix are shared by all lights of a node.
 */
#include <Vantrix/VxNbLightProgramPointSet.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

// Eight shared slots plus three for each of eight lights make 32; the last light uses slots 29 to
// 31.
VxNbLightProgramPointSet::VxNbLightProgramPointSet() : NBGeneratedNode(1, 8 + 3 * kMaxLights, 0, 0, 1) {}

VxNbLightProgramPointSet::~VxNbLightProgramPointSet() = default;

const char* VxNbLightProgramPointSet::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLightProgramPointSet");
    return text;
}

NBVec4f VxNbLightProgramPointSet::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNbLightMath;
    const Vec3 P = surfacePoint(&ProgramSlot(4), p);
    const Vec3 N = xyz(ProgramSlot(0));
    // The light count in y is a float, compared at half steps: a count of 2 passes 0.5 and 1.5 and
    // stops at 2.5. A count of 0 returns the input.
    const NBVec4f& terms = ProgramSlot(3);
    const bool specularTerm = terms.z > 0.5f;
    NBVec4f sum = in[0];
    // Each light as its own pass computes it, in the same order.
    for (int i = 0; i < kMaxLights && terms.y > static_cast<float>(i) + 0.5f; ++i) {
        const NBVec4f& position = ProgramSlot(8 + 3 * i);
        const NBVec4f& color = ProgramSlot(9 + 3 * i);
        const auto [L, d] = towardsLight(position, P);
        const float nl = std::max(dot(N, L), 0.0f);
        const float att = attenuation(ProgramSlot(10 + 3 * i), d, position.w);
        const NBVec4f c = VxNodeMath::mul(color, 1.0f / att);
        NBVec4f light = VxNodeMath::mul(c, nl);
        if (specularTerm) {
            const float spec = specular(N, L, nl, ProgramSlot(1), P, terms.x);
            light = VxNodeMath::add(light, VxNodeMath::mul(VxNodeMath::mul(c, ProgramSlot(2)), spec));
        }
        // Alpha takes the larger value: 0.4 and 0.7 give 0.7, not 1.1.
        sum = NBVec4f{sum.x + light.x, sum.y + light.y, sum.z + light.z, std::max(sum.w, light.w)};
    }
    return sum;
}

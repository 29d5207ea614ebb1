/*
 * Combines surface and light per pixel in Shade, first easing the surface colour towards a grey
 * where the light is strong, then multiplying.
 */
#include <Vantrix/VxNbLightProgramSurfaceFinalPass.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbLightProgramSurfaceFinalPass::VxNbLightProgramSurfaceFinalPass() : NBGeneratedNode(2, 0, 0, 0, -1)
{}

VxNbLightProgramSurfaceFinalPass::~VxNbLightProgramSurfaceFinalPass() = default;

const char* VxNbLightProgramSurfaceFinalPass::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLightProgramSurfaceFinalPass");
    return text;
}

NBVec4f VxNbLightProgramSurfaceFinalPass::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& c = in[0];
    const NBVec4f& l = in[1];
    const float m = (l.x + l.y + l.z) / 3.0f;
    float r = c.x, g = c.y, b = c.z;
    if (c.w > 0.0f && m > 1.0f) {
        // For red 0.5, alpha 1 and light 2 in all channels, k is 0.002 and the target 2, so red
        // moves to 0.503 and leaves as 1.006.
        const float k = 0.002f * (m - 1.0f);
        const float target = c.w * m;
        r += k * (target - r);
        g += k * (target - g);
        b += k * (target - b);
    }
    return NBVec4f{r * l.x, g * l.y, b * l.z, c.w};
}

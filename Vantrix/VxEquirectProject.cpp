/*
 * Builds the node that projects the input's node, from the rotation, plane distance and texture
 * size held in the object and the pixel transform the agent carries at call time. getNimbrel works
 * out the transform and its inverse first, then fetches the input, mirrors it if asked, and joins
 * both in the projection node. Nothing is stored back, so each call assembles its node afresh.
 */
#include <Vantrix/VxEquirectProject.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxDebug.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/nodes/NBFlatToEquirect.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <numbers>

VxEquirectProject::VxEquirectProject(const KWPtr<VxImageSource>& source, int w, int h, float d,
                                     const KWMatrix33Tmpl<float>& r, bool wrap)
    : texW(w), texH(h), distance(d), rotation(r), wrapTexture(wrap)
{
    setInput(source.get());
}

VxEquirectProject::VxEquirectProject(const VxEquirectProject& other) = default;
VxEquirectProject::~VxEquirectProject() = default;

float VxEquirectProject::computeDistanceToImagePlane(float width, float angleOfView)
{
    // The helper called below takes degrees: an angleOfView of pi/2 radians reaches it as 90.
    const double degrees = angleOfView * 180.0 / std::numbers::pi;
    return static_cast<float>(computeDistanceToEquirectImagePlane(width, degrees));
}

KWPtr<VxImageSource> VxEquirectProject::clone() const
{
    return KWMakePtr<VxEquirectProject>(*this);
}

bool VxEquirectProject::filteredEdges()
{
    return false;
}

int VxEquirectProject::pixelTransformSupport(const VxRenderParameters&)
{
    return 0;
}

NBRef<NBNode> VxEquirectProject::getNimbrel(VxAgent& agent)
{
    const KWMatrix44Tmpl<double> m = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    KWMatrix44Tmpl<double> inverse;
    // The determinant is tested first, so invert is not tried on a nearly singular matrix. The
    // limit is absolute: scaling x and y by 0.0005 each gives 2.5e-7 and takes the planar path.
    if (std::fabs(m.determinant()) < 1e-6 || !inverse.invert(m, 0.0))
        inverse.planarInverseZ(m, 0.0);
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    // A null input node is not wrapped and goes into slot 0 as it is.
    if (wrapTexture && in) {
        NBRef<NBNode> wrap = NBMakeRef<NBTextureWrap>(NBTextureWrap::kMirror);
        wrap->SetInput(0, in);
        in = wrap;
    }
    KWMatrix44Tmpl<double> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = rotation(i, j);
    NBRef<NBNode> node = NewEquirectProjectNode(texW, texH, 0.0f, 0.0f, distance, r, m, inverse, false);
    node->SetInput(0, in);
    node->SetFlags(0, 2);
    return node;
}

VxString VxEquirectProject::repr() const
{
    char d[32];
    std::snprintf(d, sizeof d, "%.6g", static_cast<double>(distance));
    return "VxEquirectProject(" + std::to_string(texW) + "x" + std::to_string(texH) + ", distance=" + d + ", [" +
           vxMatrixRows(rotation) + "], wrap=" + (wrapTexture ? "1" : "0") + ")";
}

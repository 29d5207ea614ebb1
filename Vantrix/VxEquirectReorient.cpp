/*
 * Fills an NBEquirectReorient node with the texture size, rotation, pixel transform and wrap
 * switch, and puts the input's node in slot 0. The pixel transform comes from the agent, or is a
 * default matrix when the agent has none; its inverse is derived in double before either is
 * narrowed to float. The node is new on each call and the object itself is left unchanged.
 */
#include <Vantrix/VxEquirectReorient.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxDebug.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBEquirectReorient.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

/// The inverse of the pixel transform; its planar inverse in z when it is
/// (nearly) singular.
KWMatrix44Tmpl<double> equirectInversePixelTransform(const KWMatrix44Tmpl<double>& m)
{
    KWMatrix44Tmpl<double> inverse;
    // A failed invert also ends in the planar inverse, which is then what the caller gets; a
    // determinant of 1e-7 skips invert altogether.
    if (std::fabs(m.determinant()) < 1e-6 || !inverse.invert(m, 0.0))
        inverse.planarInverseZ(m, 0.0);
    return inverse;
}

} // namespace

VxEquirectReorient::VxEquirectReorient(const KWPtr<VxImageSource>& source, int w, int h,
                                       const KWMatrix33Tmpl<float>& r, bool wrap)
    : texW(w), texH(h), rotation(r), wrapTexture(wrap)
{
    setInput(source.get());
}

VxEquirectReorient::VxEquirectReorient(const VxEquirectReorient& other) = default;
VxEquirectReorient::~VxEquirectReorient() = default;

KWPtr<VxImageSource> VxEquirectReorient::clone() const
{
    return KWMakePtr<VxEquirectReorient>(*this);
}

bool VxEquirectReorient::filteredEdges()
{
    return false;
}

int VxEquirectReorient::pixelTransformSupport(const VxRenderParameters&)
{
    return 3;
}

VxImageSource::ImageSpace VxEquirectReorient::imageSpace()
{
    return kImageSpaceFilm;
}

NBRef<NBNode> VxEquirectReorient::getNimbrel(VxAgent& agent)
{
    NBRef<NBEquirectReorient> node = NBMakeRef<NBEquirectReorient>();
    node->SetTexW(texW);
    node->SetTexH(texH);
    // Elements are read as (row, column), so each setter gets one column: SetCol1 takes (0,1),
    // (1,1), (2,1). Swapping the indices would pass the transpose, which for a rotation is the
    // opposite turn.
    node->SetCol0(NBVec3f{rotation(0, 0), rotation(1, 0), rotation(2, 0)});
    node->SetCol1(NBVec3f{rotation(0, 1), rotation(1, 1), rotation(2, 1)});
    node->SetCol2(NBVec3f{rotation(0, 2), rotation(1, 2), rotation(2, 2)});
    const KWMatrix44Tmpl<double> m = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    const KWMatrix44Tmpl<double> inverse = equirectInversePixelTransform(m);
    auto row = [](const KWMatrix44Tmpl<double>& a, int r) {
        return NBVec4f{static_cast<float>(a(r, 0)), static_cast<float>(a(r, 1)), static_cast<float>(a(r, 2)),
                       static_cast<float>(a(r, 3))};
    };
    // Only the x and y rows of each matrix are handed over, though the inversion above worked on
    // the full matrix.
    node->SetInputPTX(row(m, 0));
    node->SetInputPTY(row(m, 1));
    node->SetInverseOutputPTX(row(inverse, 0));
    node->SetInverseOutputPTY(row(inverse, 1));
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    node->SetInput(0, in);
    node->SetWrapTexture(wrapTexture);
    return node;
}

VxString VxEquirectReorient::repr() const
{
    return "VxEquirectReorient(" + std::to_string(texW) + "x" + std::to_string(texH) + ", [" + vxMatrixRows(rotation) +
           "], wrap=" + (wrapTexture ? "1" : "0") + ")";
}

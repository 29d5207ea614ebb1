/*
 * Cuts the input's node to a fixed rectangle that moves with the pixel transform.
 * fixPixelTransform first reduces a transform to a whole-pixel move or the identity. getNimbrel
 * then takes the translation from the agent's pixel transform, adds it to the stored corner,
 * requests the input for that region and puts a crop on top.
 */
#include <Vantrix/VxFixedSize.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBCrop.h>

#include <cmath>
#include <cstdio>
#include <string>

VxFixedSize::VxFixedSize() = default;
VxFixedSize::VxFixedSize(int x0, int y0, int w, int h) : x(x0), y(y0), width(w), height(h) {}
VxFixedSize::~VxFixedSize() = default;

KWPtr<VxImageSource> VxFixedSize::clone() const
{
    return KWPtr<VxImageSource>(new VxFixedSize(x, y, width, height));
}

bool VxFixedSize::filteredEdges()
{
    return true;
}

int VxFixedSize::pixelTransformSupport(const VxRenderParameters&)
{
    return 0;
}

void VxFixedSize::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters&)
{
    if (!m)
        return;
    const KWMatrix44Tmpl<double>& a = *m;
    const double eps = 1e-7;
    auto whole = [eps](double v) { return std::fabs(v - std::round(v)) < eps; };
    // Tests the elements that act on the x and y of a flat image; the z row and column are not
    // looked at. A move by (12, -3) is kept, while (12.5, -3) fails whole and gives the identity.
    const bool keep = std::fabs(a(0, 0) - 1.0) < eps && std::fabs(a(0, 1)) < eps && std::fabs(a(1, 0)) < eps
                      && std::fabs(a(1, 1) - 1.0) < eps && std::fabs(a(3, 0)) < eps && std::fabs(a(3, 1)) < eps
                      && std::fabs(a(3, 3) - 1.0) < eps && whole(a(0, 3)) && whole(a(1, 3));
    if (!keep)
        m->setIdentity();
}

NBRef<NBNode> VxFixedSize::getNimbrel(VxAgent& agent)
{
    const KWMatrix44Tmpl<double>& m = *agent.pixelTransform;
    // Truncation toward zero, as the core places its fixed-size groups.
    const int tx = static_cast<int>(m(0, 3) / m(3, 3)) + x;
    const int ty = static_cast<int>(m(1, 3) / m(3, 3)) + y;
    // Set before the input is asked for its node, so that the request is made with this region in
    // place.
    agent.setInputROI(KWRect<int>(tx, ty, width, height));
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    if (!in)
        return in;
    // The crop takes edges, not a size: with x = 5, width = 100 and a translation of 12 it runs
    // from 17 to 117.
    NBRef<NBNode> crop = NBMakeRef<NBCrop>(tx, ty, tx + width, ty + height);
    crop->SetInput(0, in);
    return crop;
}

VxString VxFixedSize::repr() const
{
    return "VxFixedSize(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + ", " +
           std::to_string(height) + ")";
}

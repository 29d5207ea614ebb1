/*
 * Blurs its input by putting a blur node on top of the input's node. On the way down getNimbrel
 * widens the requested region, so that pixels just outside it can contribute to the blur;
 * getBoundary widens the input's bounds in the same spirit, but by a margin of its own.
 */
#include <Vantrix/VxGaussianBlur.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxAgent.h>

#include <kernwell/KWException.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBNode.h>

VxGaussianBlur::VxGaussianBlur() = default;
VxGaussianBlur::VxGaussianBlur(double rx, double ry) : radiusX(rx), radiusY(ry) {}
VxGaussianBlur::~VxGaussianBlur() = default;

KWPtr<VxImageSource> VxGaussianBlur::clone() const
{
    auto* copy = new VxGaussianBlur(radiusX, radiusY);
    // The pointer takes hold of the copy before the input is set, so the copy has an owner from
    // then on.
    KWPtr<VxImageSource> result(copy);
    copy->setInput(input.get());
    return result;
}

bool VxGaussianBlur::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    if (!input)
        throw_KWNullPointerException(false);
    KWRect<double> r;
    if (!input->getBoundary(agent, &r))
        return false;
    // The size grows by four radii because both sides move: radiusX = 5 turns x = 0, width = 100
    // into x = -10, width = 120. A null out still gets the true or false answer.
    if (out)
        *out = KWRect<double>(r.x - 2.0 * radiusX, r.y - 2.0 * radiusY, r.width + 4.0 * radiusX,
                              r.height + 4.0 * radiusY);
    return true;
}

int VxGaussianBlur::pixelTransformSupport(const VxRenderParameters&)
{
    return 4;
}

NBRef<NBNode> VxGaussianBlur::getNimbrel(VxAgent& agent)
{
    // Without a region there is nothing to widen, and the input is asked as the agent stands.
    if (agent.haveROI()) {
        const KWRect<int>& roi = agent.getROI();
        const int ex = VxNimbrel::getBlurExtent(static_cast<float>(radiusX));
        const int ey = VxNimbrel::getBlurExtent(static_cast<float>(radiusY));
        agent.setInputROI(KWRect<int>(roi.x - ex, roi.y - ey, roi.width + 2 * ex, roi.height + 2 * ey));
    }
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    if (!in)
        return in;
    NBRef<NBNode> blur = VxNimbrel::createBlurNode(static_cast<float>(radiusX), static_cast<float>(radiusY));
    blur->SetInput(0, in);
    return blur;
}

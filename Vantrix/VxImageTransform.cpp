/*
 * Applies a matrix to an input source by loading it into the agent and letting the agent pull the
 * input. Boundaries go through the same matrix, so both answers stay consistent as long as the
 * matrix is not changed between them.
 */
#include <Vantrix/VxImageTransform.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWException.h>
#include <kernwell/KWRect.h>

#include <ostream>
#include <sstream>
#include <string>

VxImageTransform::VxImageTransform() = default;
VxImageTransform::~VxImageTransform() = default;

KWPtr<VxImageSource> VxImageTransform::clone() const
{
    auto* copy = new VxImageTransform();
    // Wrapped at once, so the copy is released if a later step throws.
    KWPtr<VxImageSource> result(copy);
    copy->setInput(input.get());
    copy->matrix = matrix;
    return result;
}

bool VxImageTransform::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    if (!input)
        throw_KWNullPointerException(false);
    KWRect<double> r;
    if (!input->getBoundary(agent, &r))
        return false;
    KWRect<double> moved;
    if (!matrix.transformRect(r, moved))
        return false;
    // The output is written on success alone, and a null pointer merely asks whether a boundary
    // exists.
    if (out)
        *out = moved;
    return true;
}

int VxImageTransform::pixelTransformSupport(const VxRenderParameters&)
{
    // Level 6 makes the inherited fixPixelTransform leave the agent's matrix whole.
    return 6;
}

NBRef<NBNode> VxImageTransform::getNimbrel(VxAgent& agent)
{
    agent.cropMode = VxAgent::kCropToParent;
    agent.loadTransform(matrix);
    // The agent must be fully set up before it pulls the input; a root agent has no parent and
    // gets false.
    agent.setUseSourcePixelSpace(agent.parent && agent.parent->useSourcePixelSpace);
    return agent.getNimbrel(input.get());
}

void VxImageTransform::setWorld(const KWMatrix44Tmpl<double>& m)
{
    world = m;
    worldSet = true;
}

namespace {

void vxPrintMatrixIndented(std::ostream& os, const KWMatrix44Tmpl<double>& m, int indent)
{
    for (int r = 0; r < 4; ++r) {
        VxImageSource::printIndent(os, indent);
        os << m(r, 0) << ' ' << m(r, 1) << ' ' << m(r, 2) << ' ' << m(r, 3) << '\n';
    }
}

} // namespace

void VxImageTransform::print(std::ostream& os, int indent) const
{
    printIndent(os, indent);
    os << "VxImageTransform:\n";
    vxPrintMatrixIndented(os, matrix, indent + 2);
    if (worldSet) {
        printIndent(os, indent + 2);
        os << "World transform:\n";
        vxPrintMatrixIndented(os, world, indent + 2);
    }
    if (!input)
        throw_KWNullPointerException(false);
    input->print(os, indent + 1);
}

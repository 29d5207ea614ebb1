/*
 * Turns the grid's settings into one VxNbGrid node whenever getNimbrel is called. The agent's
 * inverse pixel transform comes first, then spacings, colours and matrix rows go into the node's
 * numbered parameter slots. Nothing is cached here, so a change through setGeom or setPlane
 * reaches only nodes built afterwards.
 */
#include <Vantrix/VxGrid.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNbGrid.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>

VxGrid::VxGrid() = default;
VxGrid::~VxGrid() = default;

bool VxGrid::filteredEdges()
{
    return true;
}

int VxGrid::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

void VxGrid::setGeom(int major, int minor)
{
    majorSpacing = major;
    minorSpacing = minor;
}

NBRef<NBNode> VxGrid::getNimbrel(VxAgent& agent)
{
    KWMatrix44Tmpl<double> inverse;
    try {
        inverse = agent.getInversePixelTransform(1e-5);
    } catch (const KWDivideByZeroException&) {
        return NBRef<NBNode>();
    }
    NBRef<VxNbGrid> node = NBMakeRef<VxNbGrid>();
    node->SetParameter(0, static_cast<float>(majorSpacing), 0.0f, 0.0f, 0.0f);
    node->SetParameter(1, static_cast<float>(minorSpacing), 0.0f, 0.0f, 0.0f);
    node->SetParameter(9, 1.0f, 0.0f, 0.0f, 0.0f);
    const KWWorkingColorVector& M = majorColor;
    const KWWorkingColorVector& m = minorColor;
    // Colours are stored unpremultiplied and sent premultiplied: the default major colour (0.6,
    // 0.6, 0.6, 0.5) goes out as (0.3, 0.3, 0.3, 0.5).
    node->SetParameter(2, M.red() * M.alpha(), M.green() * M.alpha(), M.blue() * M.alpha(), M.alpha());
    node->SetParameter(3, m.red() * m.alpha(), m.green() * m.alpha(), m.blue() * m.alpha(), m.alpha());
    static const float red[4] = {0.49f, 0.0294f, 0.01715f, 0.245f};
    static const float green[4] = {0.0245f, 0.49f, 0.1127f, 0.245f};
    static const float blue[4] = {0.0245f, 0.06125f, 0.6125f, 0.245f};
    const float* first = nullptr;
    const float* second = nullptr;
    // The default plane 1 picks red and blue. A value outside 0 to 2 leaves both pointers null, so
    // slots 4 and 5 are never set.
    switch (plane) {
    case 0:
        first = red;
        second = green;
        break;
    case 1:
        first = red;
        second = blue;
        break;
    case 2:
        first = blue;
        second = green;
        break;
    default:
        break;
    }
    if (first)
        node->SetParameter(4, first[0], first[1], first[2], first[3]);
    if (second)
        node->SetParameter(5, second[0], second[1], second[2], second[3]);
    // Slots 6 to 8 receive rows 0, 1 and 3. Row 2 and column 2 are dropped: input points have z =
    // 0, and the resulting z is not passed on.
    const int rows[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        const int r = rows[i];
        node->SetParameter(6 + i, static_cast<float>(inverse(r, 0)), static_cast<float>(inverse(r, 1)), 0.0f,
                           static_cast<float>(inverse(r, 3)));
    }
    node->SetParameter(10, 1.0f, 1.0f, 1.0f, 0.0f);
    return node;
}

/*
 * Answers a graph node that paints one constant colour everywhere; the stored colour is straight,
 * so getNimbrel multiplies red, green and blue by alpha first: (1, 0.5, 0, 0.5) reaches the node
 * as (0.5, 0.25, 0, 0.5).
 */
#include <Vantrix/VxSolidSource.h>

#include <Vantrix/VxNbBackgroundGenerator.h>

VxSolidSource::VxSolidSource() = default;
VxSolidSource::VxSolidSource(const KWWorkingColorVector& value) : color(value) {}
VxSolidSource::~VxSolidSource() = default;

KWPtr<VxImageSource> VxSolidSource::clone() const
{
    return KWPtr<VxImageSource>(new VxSolidSource(color));
}

bool VxSolidSource::filteredEdges()
{
    return true;
}

int VxSolidSource::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxSolidSource::getNimbrel(VxAgent&)
{
    NBRef<VxNbBackgroundGenerator> node = NBMakeRef<VxNbBackgroundGenerator>();
    const float a = color.alpha();
    node->SetParameter(0, color.red() * a, color.green() * a, color.blue() * a, a);
    return node;
}

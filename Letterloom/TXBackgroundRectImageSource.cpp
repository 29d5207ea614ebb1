// The text layer's background rectangle.

#include <Letterloom/TXBackgroundRectImageSource.h>

#include <Letterloom/Nodes/HBackgroundColor.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWWorkingColor.h>

#include <nimbrel/region/NBRect.h>

TXBackgroundRectImageSource::TXBackgroundRectImageSource() = default;
TXBackgroundRectImageSource::~TXBackgroundRectImageSource() = default;

KWPtr<VxImageSource> TXBackgroundRectImageSource::clone() const
{
    auto* copy = new TXBackgroundRectImageSource();
    copy->rect = rect;
    copy->color = color;
    // The copy starts with its own image space, so this source's space is carried over.
    copy->setImageSpace(const_cast<TXBackgroundRectImageSource*>(this)->imageSpace());
    return KWPtr<VxImageSource>(copy);
}

NBRef<NBNode> TXBackgroundRectImageSource::getNimbrel(VxAgent& agent)
{
    // Position and size are truncated separately: x = 10.7 with width 5.6 covers 10 to 15,
    // although the true right edge is 16.3.
    const int x0 = static_cast<int>(rect.x), y0 = static_cast<int>(rect.y);
    const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
    NBRef<HBackgroundColor> node = NBMakeRef<HBackgroundColor>(NBRectMake4i(x0, y0, x0 + w, y0 + h));
    const KWColorSpaceHandle space =
        agent.renderParameters ? agent.renderParameters->getWorkingColorSpace() : agent.getActualColorSpace();
    const KWWorkingColor working(color, space);
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    working.getRGBA(r, g, b, a);
    // The node multiplies by alpha when it shades, so the components go in as getRGBA gives them.
    node->SetParameter(0, r, g, b, a);
    // This has to name the space the colour was converted to, or the output would be read in the
    // wrong one.
    agent.setActualColorSpace(space);
    return NBRef<NBNode>(node.get());
}

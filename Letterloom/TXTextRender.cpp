// The flattened text layer's image source.

#include <Letterloom/TXTextRender.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <Vantrix/VxAgent.h>

#include <mutex>

// Produces the image of a text layout for an agent by delegating bounds, transform support and
// node building to the layout. The constructor captures the layout's text objects once, and
// getNimbrel later passes that stored set back with the render parameters. Without a layout, each
// query falls back to a fixed answer.
TXTextRender::TXTextRender(TXTextLayout* l, const QVRenderParams& p) : layout(l), params(p)
{
    if (!layout)
        return;
    // Held until the constructor returns, so the read of the text objects happens under the
    // group's lock.
    std::lock_guard<QVLockingGroupMutex> lock(layout->getGroupMutex());
    textObjects = layout->getTextObjects();
}

TXTextRender::~TXTextRender() = default;

KWPtr<VxImageSource> TXTextRender::clone() const
{
    // The null layout makes the constructor return early, so cloning takes no lock and reuses this
    // object's captured text objects instead of fetching them again.
    auto* copy = new TXTextRender(nullptr, params);
    copy->layout = layout;
    copy->textObjects = textObjects;
    copy->setImageSpace(const_cast<TXTextRender*>(this)->imageSpace());
    return KWPtr<VxImageSource>(copy);
}

bool TXTextRender::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    if (!out)
        return false;
    KWRect<double> bounds(0, 0, -1, -1);
    if (layout)
        layout->getImageBounds(&bounds, params.getRenderState());
    // Bounds come from the layout in object space, and the caller gets them in image space.
    agent.getObjectToImageTransform().transformRect(bounds, *out);
    return true;
}

int TXTextRender::pixelTransformSupport(const VxRenderParameters& parameters)
{
    return layout ? layout->pixelTransformSupport(parameters) : 6;
}

NBRef<NBNode> TXTextRender::getNimbrel(VxAgent& agent)
{
    if (!layout)
        return NBRef<NBNode>();
    const KWColorSpaceHandle& working = params.getWorkingColorSpace();
    // Saved by value before the override, so the agent's own request can be put back once the node
    // is built.
    KWColorSpaceHandle requested = agent.getRequestedColorSpace();
    if (!working.isNull())
        agent.setRequestedColorSpace(working);
    NBRef<NBNode> node = layout->getNimbrel(params, textObjects, agent);
    if (!working.isNull()) {
        agent.setRequestedColorSpace(requested);
        // Tells the agent that the result is in the working space, which may differ from the one
        // it requested.
        agent.setActualColorSpace(working);
    }
    return node;
}

uint64_t TXTextRender::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

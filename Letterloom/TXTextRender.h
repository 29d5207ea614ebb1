#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

#include <memory>
#include <vector>

class TXTextLayout;
class TXTextObject;

/// The image of a flattened text layer for one render: it keeps a copy of
/// the render parameters and of the layer's glyph list as it stood when it
/// was made (the glyph objects themselves are shared), and draws through
/// the layer's `TXTextLayout::getNimbrel`. Glyphs added to or removed from
/// the layer later do not reach it.
class TX_EXPORT TXTextRender : public VxImageSource {
public:
    TXTextRender(TXTextLayout* layout, const QVRenderParams& params);
    ~TXTextRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// The layer's image bounds for the copied render state, in the agent's
    /// image space; always true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    /// The layer's answer.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// 0: the glyph images live in the glyph cache.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    TXTextLayout* layout = nullptr;
    QVRenderParams params;
    std::vector<std::shared_ptr<TXTextObject>> textObjects;
};

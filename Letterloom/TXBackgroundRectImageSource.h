#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWRect.h>

/// The solid rectangle behind a text layer's glyphs ("Background Rect"):
/// `rect` (whole pixels, each side truncated) in `color`, premultiplied,
/// through an `HBackgroundColor` node.
class TX_EXPORT TXBackgroundRectImageSource : public VxImageSource {
public:
    TXBackgroundRectImageSource();
    ~TXBackgroundRectImageSource() override;

    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override { return false; }
    using VxImageSource::filteredEdges;
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    /// The rectangle in the colour converted into the agent's working
    /// colour space; the agent is told its output is in that space.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    uint64_t estimateRenderMemory(std::set<KWHash128>&) override { return 0; }

    KWRect<double> rect{0.0, 0.0, -1.0, -1.0};
    KWColor color;
};

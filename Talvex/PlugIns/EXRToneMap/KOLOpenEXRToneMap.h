#pragma once

// The built-in OpenEXR tone map, an effects filter of the framework's
// PlugIns folder ("ECA5A044-91D9-46F2-B03A-A4D411EA1D16"). Projects saved by
// 5.7 and older showed OpenEXR footage toned; reading them puts this filter
// on each such layer with the footage's OpenEXR values as its parameters.
//
// Parameters: 1 exposure (default 0), 2 defog (0), 3 knee low (0), 4 knee
// high (5), the footage channels' defaults.
//
// It renders image-graph nodes only ("SupportsNimbrelRendering"): its output
// is an NbcEXRToneMap node over its input node with the parameters at the
// render's time. The curve, per unpremultiplied colour component c:
//   1. defog:         c = max(c − defog, 0)
//   2. exposure:      c = c · 2^exposure
//   3. knee:          lo = 2^(knee low), hi = 2^(knee high); when hi > lo and
//                     c > lo, c = lo + (hi − lo) · (1 − e^(−(c − lo) / (hi − lo)))
//   4. display gamma: c = c^(1 / 2.2)
// (Talvex/RenderEngine/Nodes/NbcEXRToneMap.h computes it, on tiles and in
// GLSL.)
//
// Image nodes: FxNimbrelImage::node holds an NBNode*. The input's node is
// the host's; the plug-in stores into the output one reference it has
// retained, which the host takes over.

#include <extenda/FxPlugIn.h>

class KOLOpenEXRToneMap : public FxFilter {
public:
    enum : std::uint32_t { kExposure = 1, kDefog = 2, kKneeLow = 3, kKneeHigh = 4 };
    static constexpr const char* kUUID = "ECA5A044-91D9-46F2-B03A-A4D411EA1D16";

    using FxFilter::FxFilter;
    bool addParameters() override;
    bool properties(FxPropertySink& sink) const override;
    /// False for anything but an image-graph input and output.
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override;
};

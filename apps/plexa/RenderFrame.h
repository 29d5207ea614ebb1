#pragma once

// One frame of a project as a bitmap, rendered the way an export renders it.

#include <Vantrix/VxRenderingTechnology.h>

#include <memory>
#include <optional>
#include <string>

class KWBitmap;
class QVDocument;
class QVRenderNode;
struct CMTime;

namespace plexa {

/// Renders frames of one document for `plexa render`: the export's render
/// parameters (QVFillExportRenderParams) with the given technology, scale and
/// quality, sRGB output, through the scene renderer, read back as a bitmap.
class RenderFrame {
public:
    /// quality: a QVXRenderQuality value (0 draft, 1 normal, 2 best), or
    /// none for the export settings' quality.
    RenderFrame(QVDocument& document, const VxRenderingTechnology& technology, double scale,
                std::optional<int> quality);
    ~RenderFrame();
    RenderFrame(const RenderFrame&) = delete;
    RenderFrame& operator=(const RenderFrame&) = delete;

    /// The frame at time, premultiplied, in sRGB; null with the reason in
    /// why when the render failed.
    std::shared_ptr<KWBitmap> render(const CMTime& time, std::string* why);

    /// One object of the document alone at time: framed by its own bounds,
    /// through a camera of its own, over nothing, at the scale; the image is
    /// ceil(bounds × scale) pixels. Null with the reason when the object has
    /// no bounds (or bounds under one pixel) or the render failed.
    std::shared_ptr<KWBitmap> renderNode(QVRenderNode* node, const CMTime& time, std::string* why);

    /// An abort test the scene renderer polls while a frame renders (non-zero:
    /// stop, and the render fails as aborted); null for none.
    void setAbortTest(int (*test)());

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace plexa

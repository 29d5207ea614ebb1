#include "RenderFrame.h"

#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>

namespace plexa {

struct RenderFrame::State {
    QVDocument* document = nullptr;
    VxRenderingTechnology technology;
    double scale = 1.0;
    std::optional<int> quality;
};

RenderFrame::RenderFrame(QVDocument& document, const VxRenderingTechnology& technology, double scale,
                         std::optional<int> quality)
    : _state(std::make_unique<State>())
{
    _state->document = &document;
    _state->technology = technology;
    _state->scale = scale;
    _state->quality = quality;
}

RenderFrame::~RenderFrame() = default;

std::shared_ptr<KWBitmap> RenderFrame::render(const CMTime&, std::string* why)
{
    if (why)
        *why = "the scene renderer is not available in this build";
    return nullptr;
}

} // namespace plexa

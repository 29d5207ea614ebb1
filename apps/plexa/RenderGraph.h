#pragma once

// `plexa render FILE --graph`: the renderer's scene of one frame as text or
// as a JSON tree, instead of its pixels.

#include <Vantrix/VxRenderingTechnology.h>

#include <optional>

class QVDocument;
struct CMTime;

namespace plexa {

/// Builds the scene's render graph at time with the parameters a render of
/// that frame uses (technology, scale, quality) and prints its dump to
/// standard output: the text form, or the JSON tree with json. Returns the
/// exit code (0; 3 when the project has no scene).
int printRenderGraph(QVDocument& document, const CMTime& time, const VxRenderingTechnology& technology, double scale,
                     std::optional<int> quality, bool json);

} // namespace plexa

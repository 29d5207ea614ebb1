#pragma once

// `plexa render --view MODE` and `--node ID --thumbnail EDGE`: frames as the
// canvas shows them, and an object's list thumbnail.

#include <Vantrix/VxRenderingTechnology.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWBitmap;
class QVDocument;
class QVSceneNode;
struct CMTime;

namespace plexa {

/// The view mode a name stands for: normal, checker, overlay, straight,
/// red, green, blue, alpha, alpha-inverted, overexposure, gamut (0 to 10).
std::optional<int> parseViewMode(const char* name);
/// The names, in mode order, joined with ", ".
std::string viewModeNames();

/// The rendered frame (premultiplied sRGB) drawn as the canvas shows it in
/// the view mode: through the view painter's graph, at 1:1 with the frame
/// filling the picture (the frame's rows are turned over on the way). Null
/// with the reason when it could not be drawn.
std::shared_ptr<KWBitmap> renderViewed(QVDocument& document, const std::shared_ptr<KWBitmap>& frame, int mode,
                                       const VxRenderingTechnology& technology, std::string* why);

/// The object's list thumbnail at the time, `edge` pixels on its longer
/// side, as PNG bytes; empty with the reason when none was made.
std::vector<unsigned char> renderThumbnail(QVDocument& document, QVSceneNode* node, const CMTime& time,
                                           double edge, const VxRenderingTechnology& technology, std::string* why);

} // namespace plexa

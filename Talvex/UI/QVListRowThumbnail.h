#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <memory>

class QVListNodeRenderer;
struct QVEncodedImage;

namespace ui {
class Image;
}

/// The interface image of a list row's rendered picture, decoded once for
/// each picture the row's renderer takes and kept until the next one.
class QV_EXPORT QVListRowThumbnail {
public:
    /// The renderer's current picture as an image at the list's backing
    /// scale (`imageSize` is the thumbnail's edge in pixels, 56 points);
    /// null when there is no picture or it cannot be decoded.
    std::shared_ptr<const ui::Image> image(const QVListNodeRenderer& renderer, const QVEncodedImage* picture,
                                           double imageSize);

private:
    std::shared_ptr<const ui::Image> _image;
    std::uint64_t _generation = 0;
};

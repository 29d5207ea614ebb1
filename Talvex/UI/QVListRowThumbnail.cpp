/*
 * Turns a row's PNG picture into an interface image and keeps it until the renderer's generation
 * number changes. A null picture drops the kept image, so the next real picture is decoded even if
 * the number is the same.
 */
#include <Talvex/UI/QVListRowThumbnail.h>

#include <Talvex/Application/QVUtilities.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>
#include <Talvex/UI/KWImageForResource.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <ui/Image.h>

#include <algorithm>
#include <exception>

std::shared_ptr<const ui::Image> QVListRowThumbnail::image(const QVListNodeRenderer& renderer,
                                                           const QVEncodedImage* picture, double imageSize)
{
    if (!picture) {
        _image = nullptr;
        return nullptr;
    }
    if (_image && _generation == renderer.imageGeneration())
        return _image;
    // Noted before decoding, but a failure leaves _image null and the test above needs both, so
    // the next call tries again.
    _generation = renderer.imageGeneration();
    _image = nullptr;
    std::shared_ptr<KWBitmap> bitmap;
    try {
        bitmap = KWImageIO::decodePNG(picture->png.data(), picture->png.size());
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!bitmap)
        return nullptr;
    const ui::Image decoded = KWImageFromBitmap(*bitmap);
    if (decoded.isNull())
        return nullptr;
    // Rendered at the list's backing scale: 56 points on its longer side.
    const double scale = std::max(1.0, imageSize / 56.0);
    // An edge of 112 pixels gives scale 2; one of 40 gives 1, the lower limit.
    auto image = std::make_shared<ui::Image>(decoded.pixelWidth(), decoded.pixelHeight(), scale);
    std::copy(decoded.data(), decoded.data() + static_cast<std::size_t>(decoded.pixelWidth()) * decoded.pixelHeight() * 4,
              image->data());
    _image = std::move(image);
    return _image;
}

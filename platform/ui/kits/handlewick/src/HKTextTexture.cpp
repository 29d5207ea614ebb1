/*
 * Renders a string into a texture that is enlarged when needed, by measuring the text, painting it
 * into an image of that size and copying the rows across.
 */
#include <handlewick/HKTextTexture.h>

#include <ui/ImagePainting.h>

#include <algorithm>
#include <cmath>
#include <cstring>

void HKDrawStringIntoTexture(RSDrawableTexture& texture, const std::string& text, const ui::TextAttributes& attrs,
                             double scale)
{
    // Written as a negation so that NaN also falls back to 1.
    if (!(scale > 0.0))
        scale = 1.0;
    // Measure with a one-pixel image, then draw at the measured size.
    ui::TextMetrics metrics;
    ui::Image probe(1, 1, scale);
    if (!ui::paintIntoImage(probe, [&](ui::Painter& p) { metrics = p.measureText(text, attrs); })) {
        texture.drawInto(0, 0, nullptr);
        return;
    }
    // The extra 2 units leave a one-unit margin on each side, matching the drawing origin below. A
    // width of 30.2 at scale 2 gives 64.4, rounded up to 65 pixels.
    const int w = std::max(1, static_cast<int>(std::ceil((metrics.width + 2.0) * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil((metrics.height() + 2.0) * scale)));
    // Each side only grows, so a 600 by 40 text turns a 512 by 256 texture into 600 by 256.
    if (w > texture.width() || h > texture.height())
        texture.resize(std::max(w, texture.width()), std::max(h, texture.height()));
    ui::Image image(w, h, scale);
    ui::paintIntoImage(image, [&](ui::Painter& p) {
        p.drawText(text, ui::Point{1.0, 1.0 + metrics.ascent}, attrs);
    });
    texture.drawInto(w, h, [&](std::uint8_t* rgba, int width, int) {
        // Destination rows are `width` pixels apart while only w are copied, so one block copy
        // would misplace rows whenever the two differ.
        for (int y = 0; y < h; ++y)
            std::memcpy(rgba + static_cast<std::size_t>(y) * width * 4, image.row(y), static_cast<std::size_t>(w) * 4);
    });
}

std::unique_ptr<RSDrawableTexture> HKMakeTextureFromString(const std::string& text, const ui::TextAttributes& attrs,
                                                          double scale)
{
    auto texture = std::make_unique<RSDrawableTexture>(512, 256);
    HKDrawStringIntoTexture(*texture, text, attrs, scale);
    return texture;
}

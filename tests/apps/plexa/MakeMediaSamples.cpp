// Writes the media of samples/media into the folder given:
//   count24.mov         48 frames at 24 a second (FFV1), 256 x 64, frame n
//                       carrying n in its block row (tests/support/MediaFixtures.h)
//   count_0001.png ..   8 stills carrying 0 .. 7 the same way
//   count_0008.png
//   layers.psd          96 x 48 RGB: a grey "Ground" layer, an orange
//                       "Left" square and a blue "Right" square, and their
//                       merged picture
//   frame.png           192 x 108 RGB: a white frame line one pixel wide round
//                       a dark blue field, to fill a drop zone
// samples/media/make-media.py runs it and makes the projects from the files.

#include <support/ImageFixtures.h>
#include <support/MediaFixtures.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void writeRGBA(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("cannot encode " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * w * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void writeCountStill(const std::string& path, int n)
{
    std::vector<std::uint8_t> rgba(256u * 64u * 4u);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            mediafixtures::framePixel(n, x, y, false, rgba.data() + (static_cast<std::size_t>(y) * 256 + x) * 4);
    writeRGBA(path, 256, 64, rgba);
}

void writeFrameStill(const std::string& path)
{
    const int w = 192, h = 108;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            p[0] = edge ? 255 : 20;
            p[1] = edge ? 255 : 40;
            p[2] = edge ? 255 : 140;
            p[3] = 255;
        }
    writeRGBA(path, w, h, rgba);
}

void writeLayers(const std::string& path)
{
    const int w = 96, h = 48;
    // (top, left, bottom, right) and colour of each layer, bottom first.
    struct Square {
        int top, left, bottom, right;
        std::uint8_t rgb[3];
        const char* name;
    };
    const Square squares[] = {{0, 0, h, w, {128, 128, 128}, "Ground"},
                              {8, 8, 40, 40, {240, 140, 20}, "Left"},
                              {8, 56, 40, 88, {30, 90, 220}, "Right"}};
    imagefixtures::PSDBuilder psd(w, h, true, 8);
    for (const Square& s : squares) {
        imagefixtures::PSDBuilder::Layer layer;
        layer.top = s.top;
        layer.left = s.left;
        layer.bottom = s.bottom;
        layer.right = s.right;
        layer.name = s.name;
        const Square copy = s;
        layer.value = [copy](int, int, int c) -> std::uint16_t { return c < 0 ? 255 : copy.rgb[c]; };
        psd.add(layer);
    }
    psd.composite = [squares](int x, int y, int c) -> std::uint16_t {
        if (c == 3)
            return 255;
        std::uint16_t v = 0;
        for (const Square& s : squares)
            if (x >= s.left && x < s.right && y >= s.top && y < s.bottom)
                v = s.rgb[c];
        return v;
    };
    imagefixtures::writeAll(path, psd.build());
}

/// flow24.mov: 24 frames at 24 a second, 128 x 72, a textured 24 x 24
/// square moving 3 pixels right and 2 up a frame over a still textured
/// ground (its top-left corner at column 8 + 3n, row 46 - 2n).
void flowPixel(int n, int x, int y, std::uint8_t out[4])
{
    const int left = 8 + 3 * n, top = 46 - 2 * n;
    double v;
    if (x >= left && x < left + 24 && y >= top && y < top + 24) {
        const int u = x - left, w = y - top;
        v = 0.5 + 0.3 * std::sin(u * 0.9) * std::cos(w * 0.7) + (((u / 4) + (w / 4)) % 2 ? 0.15 : -0.15);
    } else {
        v = 0.25 + 0.1 * std::sin(x * 0.21 + y * 0.13) + 0.05 * std::cos(y * 0.37);
    }
    const auto byte = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    out[0] = byte;
    out[1] = static_cast<std::uint8_t>(std::min(255, byte + 20));
    out[2] = byte;
    out[3] = 255;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-media-samples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        mediafixtures::MovieSpec movie;
        movie.codec = "ffv1";
        movie.frames = 48;
        mediafixtures::writeMovie(folder + "/count24.mov", movie);
        for (int n = 0; n < 8; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/count_%04d.png", n + 1);
            writeCountStill(folder + name, n);
        }
        writeLayers(folder + "/layers.psd");
        writeFrameStill(folder + "/frame.png");
        mediafixtures::MovieSpec flow;
        flow.codec = "ffv1";
        flow.width = 128;
        flow.height = 72;
        flow.frames = 24;
        flow.pixel = flowPixel;
        mediafixtures::writeMovie(folder + "/flow24.mov", flow);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-media-samples: %s\n", e.what());
        return 1;
    }
    return 0;
}

// A first Nimbrel program: a bitmap source, turned and scaled by a
// transform, softened by a blur, blended over a gradient, rendered on the
// CPU and written as a PNG.
//
//     nimbrel_example out.png

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGradient.h>
#include <nimbrel/nodes/NBXForm.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    const int W = 320, H = 240;

    // A source: a 128 x 128 bitmap of float pixels (premultiplied RGBA),
    //    a disc in a checkerboard, placed at (0, 0).
    const NBRect srcRect{0, 0, 128, 128};
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(srcRect, kNBFormatRGBAFloat);
    std::vector<NBVec4f> row(128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const bool check = ((x / 16) + (y / 16)) % 2 == 0;
            const bool disc = std::hypot(x - 63.5, y - 63.5) < 40;
            row[x] = disc ? NBVec4f{0.9f, 0.3f, 0.1f, 1.0f} : check ? NBVec4f{0.2f, 0.2f, 0.2f, 0.8f} : NBVec4f{};
        }
        pixels->WriteTile(NBRect{0, y, 128, y + 1}, row.data(), 128);
    }
    NBRef<NBNode> source = NBMakeRef<NBBitmapLoader>(pixels.get());

    // A transform: turn by 20 degrees about the source's centre, scale
    //    by 1.2 and move to the middle of the frame. Maps take a pixel
    //    position (x, y, 1) to the output, row by row.
    const double a = 20.0 * 3.14159265358979 / 180.0, s = 1.2;
    const double c = std::cos(a) * s, n = std::sin(a) * s;
    const double h[9] = {c, -n, W / 2.0 - (c * 64 - n * 64),
                         n, c,  H / 2.0 - (n * 64 + c * 64),
                         0, 0,  1};
    NBRef<NBTransform> turn(NBTransform::MakeFrom3x3(h));
    NBRef<NBXForm> xform = NBMakeRef<NBXForm>();
    xform->SetTransform(turn.get());
    xform->SetInput(0, source);

    // A blur: the radius is the Gaussian's sigma in pixels.
    NBRef<NBBlur> blur = NBMakeRef<NBBlur>(2.0f, 2.0f);
    blur->SetInput(0, xform);

    // A background: a linear gradient from dark blue to light blue
    //    through a two-pixel lookup row.
    const NBRect lutRect{0, 0, 2, 1};
    NBRef<NBBitmap> lut = NBMakeRef<NBBitmap>(lutRect, kNBFormatRGBAFloat);
    const NBVec4f ends[2] = {{0.05f, 0.1f, 0.3f, 1.0f}, {0.6f, 0.8f, 1.0f, 1.0f}};
    lut->WriteTile(lutRect, ends, 2);
    NBRef<NBGradient> background = NBMakeRef<NBGradient>(0);
    background->SetParameter(1, 0, 0, 0, 0);      // start
    background->SetParameter(2, 0, H, 0, 0);      // end
    background->SetInput(0, NBMakeRef<NBBitmapLoader>(lut.get()));

    // The blend: input 0 the background, input 1 the foreground;
    //    parameter 0 the operator (9 = over), parameter 1 the opacity.
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    blend->SetParameter(0, 9, 0, 0, 0);
    blend->SetParameter(1, 0.9f, 0, 0, 0);
    blend->SetInput(0, background);
    blend->SetInput(1, blur);

    // Render on the CPU into 8-bit RGBA rows of a bitmap.
    auto bitmap = std::make_shared<KWBitmap>(W, H, KWPixelFormat::kRGBA8, KWColorSpaceHandle());
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    renderer->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    std::fputs(renderer->PrintTree(blend.get()).c_str(), stdout);
    NBRendererOutput out;
    out.node = blend;
    out.rect = NBRect{0, 0, W, H};
    out.format = kNBFormatRGBA8;
    out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), out.rect, kNBFormatRGBA8);
    if (renderer->RenderNode(out) != 0) {
        std::fprintf(stderr, "render failed: status %d\n", renderer->GetOption(kNBOptionStatus));
        return 1;
    }
    KWImageIO::writePNG(*bitmap, KWURL(KWString(argv[1])));
    std::printf("wrote %s\n", argv[1]);
    return 0;
}

// The generator bundle of the host's tests, written against the SDK headers
// alone: a checkerboard of two colours whose square size is its one
// parameter, drawn into bitmaps, and the same board drawn on the GPU.

#include "PathOutline.h"

#include <extenda/FxBundle.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

enum : std::uint32_t { kSquareSize = 1 };

/// Squares of "Size" pixels (at render scale 1) counted from the bitmap's
/// bottom-left pixel: even squares (0, 0) are colour A, odd ones colour B,
/// both opaque. Fills 32-bit float RGBA bitmaps, bottom row first.
class TestCheckerGenerator : public FxGenerator {
public:
    using FxGenerator::FxGenerator;

    static constexpr float kColorA[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    static constexpr float kColorB[4] = {0.0f, 0.25f, 1.0f, 1.0f};

    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addFloatSlider("Size", kSquareSize, 8.0, 1.0, 256.0, 1.0, 64.0, 1.0, 0);
    }

    bool renderOutput(FxImage* output, const FxRenderInfo& info) override
    {
        if (!output || output->kind() != FxImage::kBitmap || output->info().depth != FxImageInfo::kDepth32Float)
            return false;
        auto* retrieval = fxAPI<FxParameterRetrievalAPI>(apiManager());
        double size = 8.0;
        if (!retrieval || !retrieval->getFloatValue(&size, kSquareSize, info.time))
            return false;
        const double side = std::max(1.0, size * info.scaleX);
        auto* bitmap = static_cast<FxBitmap*>(output);
        const FxImageInfo& image = output->info();
        for (std::int32_t y = 0; y < image.height; ++y) {
            auto* row = reinterpret_cast<float*>(static_cast<std::uint8_t*>(bitmap->data) + y * bitmap->rowBytes);
            const auto cy = static_cast<std::int64_t>(std::floor(y / side));
            for (std::int32_t x = 0; x < image.width; ++x) {
                const auto cx = static_cast<std::int64_t>(std::floor(x / side));
                const float* color = ((cx + cy) % 2 == 0) ? kColorA : kColorB;
                // Plug-in bitmaps are alpha first: alpha, red, green, blue.
                row[4 * x] = color[3];
                for (int c = 0; c < 3; ++c)
                    row[4 * x + 1 + c] = color[c];
            }
        }
        return true;
    }
};

/// The few GL calls the texture checker makes, from the GL library the
/// host process already has loaded.
struct CheckerGL {
    using Capability = void (*)(unsigned);
    using Scissor = void (*)(int, int, int, int);
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    Capability enable = nullptr;
    Capability disable = nullptr;
    Scissor scissor = nullptr;
    ClearColor clearColor = nullptr;
    Clear clear = nullptr;

    static const CheckerGL& get()
    {
        static const CheckerGL gl = [] {
            CheckerGL t;
            void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_NOLOAD);
            if (!library)
                library = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
            if (!library)
                return t;
            t.enable = reinterpret_cast<Capability>(dlsym(library, "glEnable"));
            t.disable = reinterpret_cast<Capability>(dlsym(library, "glDisable"));
            t.scissor = reinterpret_cast<Scissor>(dlsym(library, "glScissor"));
            t.clearColor = reinterpret_cast<ClearColor>(dlsym(library, "glClearColor"));
            t.clear = reinterpret_cast<Clear>(dlsym(library, "glClear"));
            return t;
        }();
        return gl;
    }
    bool usable() const { return enable && disable && scissor && clearColor && clear; }
};

/// The same board on either road: it asks for the hardware and takes the
/// software too. Handed a texture, it draws into the framebuffer the host
/// has bound over it, one scissored clear a square (the viewport's pixel
/// (0, 0) is the texture's bottom-left texel).
class TestTextureCheckerGenerator : public TestCheckerGenerator {
public:
    using TestCheckerGenerator::TestCheckerGenerator;

    std::uint64_t capabilities() const override { return kFxCapability_FrameSetup; }
    bool frameSetup(const FxRenderInfo&, bool* hardware, bool* software) override
    {
        *hardware = CheckerGL::get().usable();
        *software = true;
        return true;
    }
    bool renderOutput(FxImage* output, const FxRenderInfo& info) override
    {
        if (!output)
            return false;
        if (output->kind() == FxImage::kBitmap)
            return TestCheckerGenerator::renderOutput(output, info);
        const CheckerGL& gl = CheckerGL::get();
        if (output->kind() != FxImage::kTexture || !gl.usable() || !static_cast<FxTexture*>(output)->textureID)
            return false;
        auto* retrieval = fxAPI<FxParameterRetrievalAPI>(apiManager());
        double size = 8.0;
        if (!retrieval || !retrieval->getFloatValue(&size, kSquareSize, info.time))
            return false;
        const double side = std::max(1.0, size * info.scaleX);
        const std::int32_t w = output->info().width, h = output->info().height;
        constexpr unsigned kScissorTest = 0x0C11, kColorBufferBit = 0x4000;
        gl.enable(kScissorTest);
        for (std::int64_t cy = 0; double(cy) * side < h; ++cy) {
            for (std::int64_t cx = 0; double(cx) * side < w; ++cx) {
                const float* color = ((cx + cy) % 2 == 0) ? kColorA : kColorB;
                const auto x0 = static_cast<int>(std::ceil(double(cx) * side));
                const auto y0 = static_cast<int>(std::ceil(double(cy) * side));
                const auto x1 = static_cast<int>(std::min<double>(w, std::ceil(double(cx + 1) * side)));
                const auto y1 = static_cast<int>(std::min<double>(h, std::ceil(double(cy + 1) * side)));
                gl.scissor(x0, y0, x1 - x0, y1 - y0);
                gl.clearColor(color[0], color[1], color[2], color[3]);
                gl.clear(kColorBufferBit);
            }
        }
        gl.disable(kScissorTest);
        return true;
    }
};

/// The masks of its own object stroked through the path API.
class PathOutline : public pathoutline::PathOutline {
public:
    using pathoutline::PathOutline::PathOutline;
};

} // namespace

/// A plain generator with a point, "Centre" (ID 7, as the parameter filter's),
/// that the test onscreen control serves.
class TestPointGenerator : public FxGenerator {
public:
    using FxGenerator::FxGenerator;
    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addPointParameter("Centre", 7, 0.25, 0.75, 0);
    }
    bool renderOutput(FxImage*, const FxRenderInfo&) override { return true; }
};

static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestCheckerGenerator, kFxProtocol_Generator),
    EXTENDA_PLUGIN_CLASS(TestPointGenerator, kFxProtocol_Generator),
    EXTENDA_PLUGIN_CLASS(TestTextureCheckerGenerator, kFxProtocol_Generator),
    EXTENDA_PLUGIN_CLASS(PathOutline, kFxProtocol_Generator),
};

EXTENDA_BUNDLE_ENTRY(kClasses)

// The generator bundle of the host's tests, written against the SDK headers
// alone: a checkerboard of two colours whose square size is its one
// parameter.

#include <extenda/FxBundle.h>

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

} // namespace

static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestCheckerGenerator, kFxProtocol_Generator),
};

EXTENDA_BUNDLE_ENTRY(kClasses)

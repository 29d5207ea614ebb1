// The effects plug-ins of the host's tests, written against the SDK headers
// alone. One source makes every test bundle's shared object: the bundle's
// target defines which classes its entry exports.

#include <extenda/FxBundle.h>

#include <cstdint>
#include <cstring>

namespace {

// Parameter IDs of the test filter, one per kind.
enum : std::uint32_t {
    kFloat = 1, kInt, kToggle, kAngle, kRGB, kRGBA, kPoint, kPopup, kImage, kCustom, kGroup, kInGroup, kString,
    kPercent, kPath, kHistogram, kGradient,
};

/// The custom parameter's own interface: a fixed size.
class TestCustomView : public FxCustomParameterView {
public:
    TestCustomView(double width, double height) : _width(width), _height(height) {}
    double width() const override { return _width; }
    double height() const override { return _height; }

private:
    double _width, _height;
};

/// Declares a parameter of every kind and inverts its input's colours. Its
/// custom parameter has a view of its own, 200 × 50 (120 × 30 in a HUD).
class TestParameterFilter : public FxFilter {
public:
    using FxFilter::FxFilter;

    std::uint64_t capabilities() const override
    {
        return kFxCapability_ParameterChanged | kFxCapability_CustomParameterViewHUD;
    }

    FxCustomParameterView* newViewForCustomParm(std::uint32_t parmId, bool isHUD) override
    {
        // The custom parameter, "Amount" and a colour-correction parameter
        // (8888) have views.
        if (parmId != kCustom && parmId != kFloat && parmId != 8888)
            return nullptr;
        return isHUD ? new TestCustomView(120, 30) : new TestCustomView(200, 50);
    }

    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI_v3>(apiManager());
        auto* optional = fxAPI<FxOptionalParameterCreationAPI>(apiManager());
        if (!creation || !optional)
            return false;
        static const char* const entries[] = {"One", "Two", "Three"};
        bool ok = creation->addFloatSlider("Amount", kFloat, 0.5, 0.0, 1.0, 0.0, 1.0, 0.1, 0);
        ok &= creation->addIntSlider("Count", kInt, 3, 0, 10, 0, 10, 1, 0);
        ok &= creation->addToggleButton("Enabled", kToggle, true, 0);
        ok &= creation->addAngleSlider("Angle", kAngle, 90.0, -360.0, 360.0, 0);
        ok &= creation->addColorParameter("Tint", kRGB, 1.0, 0.5, 0.0, 0);
        ok &= creation->addColorParameterWithAlpha("Fill", kRGBA, 0.0, 0.0, 1.0, 0.5, 0);
        ok &= creation->addPointParameter("Centre", kPoint, 0.25, 0.75, 0);
        ok &= creation->addPopupMenu("Mode", kPopup, 1, entries, 3, 0);
        ok &= creation->addImageReference("Image", kImage, 0);
        const std::uint32_t custom = 7;
        // Kinds a host may not offer: their answers do not fail the set.
        creation->addCustomParameter("Custom", kCustom, &custom, sizeof custom, 0);
        optional->addHistogram("Histogram", kHistogram, 0);
        ok &= creation->startParameterSubGroup("Group", kGroup, 0);
        ok &= creation->addFloatSlider("Inside", kInGroup, 2.0, 0.0, 10.0, 0.0, 10.0, 1.0, 0);
        ok &= creation->endParameterSubGroup();
        ok &= creation->addStringParameter("Text", kString, "hello", 0);
        ok &= creation->addPercentSlider("Percent", kPercent, 50.0, 0.0, 100.0, 0.0, 100.0, 1.0, 0);
        ok &= creation->addPathPicker("Path", kPath, 0);
        ok &= optional->addGradient("Gradient", kGradient, 0);
        return ok;
    }

    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        sink.setBool("IsThreadSafe", true);
        return true;
    }

    bool parameterChanged(std::uint32_t parmId) override
    {
        lastChanged = parmId;
        return true;
    }

    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo&) override
    {
        if (!output || !input || output->kind() != FxImage::kBitmap || input->kind() != FxImage::kBitmap)
            return false;
        auto* out = static_cast<FxBitmap*>(output);
        const auto* in = static_cast<const FxBitmap*>(input);
        const FxImageInfo& info = out->info();
        for (std::int32_t y = 0; y < info.height; ++y) {
            const auto* src = static_cast<const std::uint8_t*>(in->data) + y * in->rowBytes;
            auto* dst = static_cast<std::uint8_t*>(out->data) + y * out->rowBytes;
            for (std::int32_t x = 0; x < info.width; ++x) {
                for (int c = 0; c < 3; ++c)
                    dst[4 * x + c] = static_cast<std::uint8_t>(src[4 * x + 3] - src[4 * x + c]);
                dst[4 * x + 3] = src[4 * x + 3];
            }
        }
        return true;
    }

    std::uint32_t lastChanged = 0;
};

/// Declares one slider when made; the host adds more through its dynamic
/// road (the project file, or the plug-in's own later calls).
class TestDynamicFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addFloatSlider("Level", 1, 1.0, 0.0, 2.0, 0.0, 2.0, 0.1, 0);
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return true; }
};

/// An onscreen control for the parameter filter.
class TestPointControl : public FxOnScreenControl {
public:
    using FxOnScreenControl::FxOnScreenControl;
    FxDrawingCoordinates drawingCoordinates() const override { return kFxDrawingCoordinates_OBJECT; }
};

/// A filter that does nothing: the blocked, in-house and service entries
/// name it.
class TestPlainFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return true; }
};

/// The out-of-process entry's class (its helper process makes it): the
/// parameter filter's parameters, and a change of "Amount" answered through
/// the host's protocols across the processes: "Count" becomes ten times the
/// amount, "!" is appended to "Text" and the custom bytes count up by one.
class TestServiceFilter : public TestParameterFilter {
public:
    using TestParameterFilter::TestParameterFilter;

    std::uint64_t capabilities() const override
    {
        return kFxCapability_ParameterChanged | kFxCapability_DynamicProperties;
    }

    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        sink.setNumber("PixelTransformSupport", 2);
        return true;
    }

    bool dynamicProperties(FxPropertySink& sink, FxTime time, FxError*) const override
    {
        sink.setBool("SupportsLargeRenderScale", time.frame >= 0.0);
        return true;
    }

    bool parameterChanged(std::uint32_t parmId) override
    {
        if (parmId != kFloat)
            return true;
        auto* retrieval = fxAPI<FxParameterRetrievalAPI_v3>(apiManager());
        auto* setting = fxAPI<FxParameterSettingAPI>(apiManager());
        auto* setting2 = fxAPI<FxParameterSettingAPI_v2>(apiManager());
        if (!retrieval || !setting || !setting2)
            return false;
        double amount = 0;
        char text[32] = {};
        std::uint32_t custom = 0, size = 0;
        if (!retrieval->getFloatValue(&amount, kFloat, FxTime{0.0}) ||
            !retrieval->getStringValue(text, sizeof text, kString, FxTime{0.0}) ||
            !retrieval->getCustomParameterValue(&custom, sizeof custom, &size, kCustom, FxTime{0.0}) ||
            size != sizeof custom)
            return false;
        std::strncat(text, "!", sizeof text - std::strlen(text) - 1);
        ++custom;
        return setting->setIntValue(static_cast<std::int32_t>(amount * 10 + 0.5), kInt, FxTime{0.0}) &&
               setting2->setStringValue(text, kString) && setting2->setCustomParameterValue(&custom, sizeof custom, kCustom);
    }
};

} // namespace

#if defined(EXTENDA_TEST_BUNDLE_FILTERS)
static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestParameterFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestDynamicFilter, kFxProtocol_Filter),
};
#elif defined(EXTENDA_TEST_BUNDLE_OSC)
static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestPointControl, kFxProtocol_OnScreenControl),
};
#elif defined(EXTENDA_TEST_BUNDLE_SERVICE)
static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestServiceFilter, kFxProtocol_Filter),
};
#else
static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestPlainFilter, kFxProtocol_Filter),
};
#endif

EXTENDA_BUNDLE_ENTRY(kClasses)

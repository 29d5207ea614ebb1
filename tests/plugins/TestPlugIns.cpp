// The effects plug-ins of the host's tests, written against the SDK headers
// alone. One source makes every test bundle's shared object: the bundle's
// target defines which classes its entry exports.

#include <extenda/FxBundle.h>

#include "TestOSCLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <dlfcn.h>

#ifdef EXTENDA_TEST_BUNDLE_OSC
#include <epoxy/gl.h>
#endif

namespace {

// Parameter IDs of the test filter, one per kind.
enum : std::uint32_t {
    kFloat = 1, kInt, kToggle, kAngle, kRGB, kRGBA, kPoint, kPopup, kImage, kCustom, kGroup, kInGroup, kString,
    kPercent, kPath, kHistogram, kGradient, kFont, kReset,
};

/// The custom parameter's own interface, of a fixed size: a dark box with
/// an orange bar as wide as the "Amount" parameter is of the box (1 the whole
/// width), outlined in light grey. A press sets the amount to where it is
/// across the box, and a drag goes on setting it, as one action from the
/// press to the release.
class TestCustomView : public FxCustomParameterView {
public:
    TestCustomView(double width, double height, const ADNAPIAccessing* apis = nullptr)
        : _width(width), _height(height), _apis(apis)
    {
    }
    double width() const override { return _width; }
    double height() const override { return _height; }

    void draw(FxCustomViewCanvas& canvas) override
    {
        canvas.fillRect(0, 0, _width, _height, 0.15, 0.15, 0.15, 1.0);
        double amount = 0.0;
        auto* retrieval = fxAPI<FxParameterRetrievalAPI>(_apis);
        if (retrieval && retrieval->getFloatValue(&amount, 1, now()))
            canvas.fillRect(0, 0, _width * std::clamp(amount, 0.0, 1.0), _height, 1.0, 0.5, 0.0, 1.0);
        canvas.strokeRect(0.5, 0.5, _width - 1, _height - 1, 1.0, 0.8, 0.8, 0.8, 1.0);
    }
    bool mouseDown(double x, double) override
    {
        auto* action = fxAPI<FxCustomParameterActionAPI>(_apis);
        if (!action)
            return false;
        action->startAction();
        setAmount(x);
        return true;
    }
    void mouseDragged(double x, double) override { setAmount(x); }
    void mouseUp(double x, double) override
    {
        setAmount(x);
        if (auto* action = fxAPI<FxCustomParameterActionAPI>(_apis))
            action->endAction();
    }

private:
    FxTime now() const
    {
        auto* action = fxAPI<FxCustomParameterActionAPI>(_apis);
        return FxTime{action ? action->currentTime() : 0.0};
    }
    void setAmount(double x)
    {
        if (auto* setting = fxAPI<FxParameterSettingAPI>(_apis))
            setting->setFloatValue(std::clamp(x / _width, 0.0, 1.0), 1, now());
    }

    double _width, _height;
    const ADNAPIAccessing* _apis;
};

/// Declares a parameter of every kind and inverts its input's colours. Its
/// custom parameter has a view of its own, 200 × 50 (120 × 30 in a HUD).
class TestParameterFilter : public FxFilter {
public:
    using FxFilter::FxFilter;

    std::uint64_t capabilities() const override
    {
        return kFxCapability_ParameterChanged | kFxCapability_CustomParameterViewHUD | kFxCapability_PushButtons;
    }

    FxCustomParameterView* newViewForCustomParm(std::uint32_t parmId, bool isHUD) override
    {
        // The custom parameter, "Amount" and a colour-correction parameter
        // (8888) have views.
        if (parmId != kCustom && parmId != kFloat && parmId != 8888)
            return nullptr;
        return isHUD ? new TestCustomView(120, 30, apiManager()) : new TestCustomView(200, 50, apiManager());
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
        // Kinds a host may not offer: their answers do not fail the set. The
        // custom parameter draws its own interface (0x40).
        creation->addCustomParameter("Custom", kCustom, &custom, sizeof custom, 0x40);
        optional->addHistogram("Histogram", kHistogram, 0);
        ok &= creation->startParameterSubGroup("Group", kGroup, 0);
        ok &= creation->addFloatSlider("Inside", kInGroup, 2.0, 0.0, 10.0, 0.0, 10.0, 1.0, 0);
        ok &= creation->endParameterSubGroup();
        ok &= creation->addStringParameter("Text", kString, "hello", 0);
        ok &= creation->addPercentSlider("Percent", kPercent, 50.0, 0.0, 100.0, 0.0, 100.0, 1.0, 0);
        ok &= creation->addPathPicker("Path", kPath, 0);
        ok &= optional->addGradient("Gradient", kGradient, 0);
        // A font menu and a button whose press writes through the host what
        // the plug-in read of the font.
        if (auto* fourth = fxAPI<FxParameterCreationAPI_v4>(apiManager())) {
            ok &= fourth->addFontMenu("Font", kFont, "Helvetica", 0);
            ok &= fourth->addPushButton("Reset", kReset, "resetAmount:", 0);
        }
        return ok;
    }

    void pushButton(std::uint32_t parmId) override
    {
        auto* retrieval = fxAPI<FxParameterRetrievalAPI_v4>(apiManager());
        auto* setting = fxAPI<FxParameterSettingAPI>(apiManager());
        auto* setting2 = fxAPI<FxParameterSettingAPI_v2>(apiManager());
        char font[64] = {};
        if (parmId != kReset || !retrieval || !setting || !setting2 ||
            !retrieval->getFontName(font, sizeof font, kFont, FxTime{0.0}))
            return;
        setting->setFloatValue(0.25, kFloat, FxTime{0.0});
        setting2->setStringValue(font, kString);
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
            // Alpha first: each colour becomes alpha minus itself.
            for (std::int32_t x = 0; x < info.width; ++x) {
                dst[4 * x] = src[4 * x];
                for (int c = 1; c < 4; ++c)
                    dst[4 * x + c] = static_cast<std::uint8_t>(src[4 * x] - src[4 * x + c]);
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

TestOSCLog& oscLog()
{
    static TestOSCLog log;
    return log;
}

/// An onscreen control for the parameter filter: a point handle (part 1)
/// at its "Centre", drawn 12 pixels wide in the object's bounds space (or
/// in the space the tests choose), red, yellow while the pointer is over
/// it; dragging it moves the point. Over the object the cursor is cross
/// hairs, over the handle the move cursor; the "x" key is its own.
class TestPointControl : public FxOnScreenControl_v3 {
public:
    using FxOnScreenControl_v3::FxOnScreenControl_v3;
    static constexpr std::int32_t kHandle = 1;

    std::uint64_t capabilities() const override
    {
        return FxOnScreenControl_v3::capabilities() | kFxCapability_OSCMouseEntered | kFxCapability_OSCMouseMoved |
               kFxCapability_OSCMouseExited;
    }
    FxDrawingCoordinates drawingCoordinates() const override
    {
        return static_cast<FxDrawingCoordinates>(oscLog().drawingSpace);
    }

    void drawOSC(std::int32_t width, std::int32_t height, std::int32_t activePart, FxTime atFxTime) override
    {
        TestOSCLog& log = oscLog();
        ++log.draws;
        log.width = width;
        log.height = height;
#ifdef EXTENDA_TEST_BUNDLE_OSC
        double x = 0, y = 0;
        auto* retrieval = fxAPI<FxParameterRetrievalAPI>(apiManager());
        auto* points = fxAPI<FxOnScreenControlAPI>(apiManager());
        auto* backing = fxAPI<FxOnScreenControlAPI_v3>(apiManager());
        if (!retrieval || !points || !backing || width <= 0 || height <= 0 ||
            !retrieval->getXYValue(&x, &y, kPoint, atFxTime))
            return;
        // Six points either side on the screen, whatever the object's
        // transform: the corners are screen points brought into the drawing
        // space.
        const double d = 6.0 * backing->backingScaleFactor();
        const auto space = static_cast<std::uint32_t>(log.drawingSpace);
        double sx = x, sy = y;
        points->convertPointFromSpace(kFxDrawingCoordinates_OBJECT_BOUNDS, x, y, kFxDrawingCoordinates_SCREEN, &sx,
                                      &sy);
        double corners[4][2] = {{sx - d, sy - d}, {sx + d, sy - d}, {sx + d, sy + d}, {sx - d, sy + d}};
        for (auto& corner : corners)
            points->convertPointFromSpace(kFxDrawingCoordinates_SCREEN, corner[0], corner[1], space, &corner[0],
                                          &corner[1]);
        glPushAttrib(GL_CURRENT_BIT);
        if (activePart == kHandle)
            glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
        else
            glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        glLoadName(kHandle);
        glBegin(GL_QUADS);
        for (const auto& corner : corners)
            glVertex2d(corner[0], corner[1]);
        glEnd();
        glLoadName(0);
        glPopAttrib();
#else
        (void)activePart, (void)atFxTime;
#endif
    }
    void mouseDown(double x, double y, std::int32_t activePart, std::uint64_t modifiers, bool* forceUpdate,
                   FxTime atFxTime) override
    {
        note('d', x, y, activePart, modifiers, 0, atFxTime);
        _dragging = activePart == kHandle;
        *forceUpdate = false;
    }
    void mouseDragged(double x, double y, std::int32_t activePart, std::uint64_t modifiers, bool* forceUpdate,
                      FxTime atFxTime) override
    {
        note('g', x, y, activePart, modifiers, 0, atFxTime);
        *forceUpdate = _dragging && moveTo(x, y, atFxTime);
    }
    void mouseUp(double x, double y, std::int32_t activePart, std::uint64_t modifiers, bool* forceUpdate,
                 FxTime atFxTime) override
    {
        note('u', x, y, activePart, modifiers, 0, atFxTime);
        *forceUpdate = _dragging && moveTo(x, y, atFxTime);
        _dragging = false;
    }
    void keyDown(double x, double y, std::uint16_t keyPressed, std::uint64_t modifiers, bool* forceUpdate,
                 bool* didHandle, FxTime atFxTime) override
    {
        note('K', x, y, 0, modifiers, keyPressed, atFxTime);
        *forceUpdate = false;
        *didHandle = keyPressed == 'x';
    }
    void keyUp(double x, double y, std::uint16_t keyPressed, std::uint64_t modifiers, bool* forceUpdate,
               bool* didHandle, FxTime atFxTime) override
    {
        note('k', x, y, 0, modifiers, keyPressed, atFxTime);
        *forceUpdate = false;
        *didHandle = keyPressed == 'x';
    }
    void mouseEnteredWithPosition(double x, double y, std::uint64_t modifiers, bool* forceUpdate,
                                  FxTime atFxTime) override
    {
        note('e', x, y, 0, modifiers, 0, atFxTime);
        cursor("JXCursorCrossHairs");
        *forceUpdate = true;
    }
    void mouseMovedWithPosition(double x, double y, std::int32_t activePart, std::uint64_t modifiers,
                                bool* forceUpdate, FxTime atFxTime) override
    {
        note('m', x, y, activePart, modifiers, 0, atFxTime);
        cursor(activePart == kHandle ? "JXCursorMove" : "JXCursorCrossHairs");
        *forceUpdate = false;
    }
    void mouseExitedWithPosition(double x, double y, std::uint64_t modifiers, bool* forceUpdate,
                                 FxTime atFxTime) override
    {
        note('x', x, y, 0, modifiers, 0, atFxTime);
        cursor(nullptr);
        *forceUpdate = true;
    }

private:
    void note(char event, double x, double y, std::int32_t activePart, std::uint64_t modifiers, std::uint16_t key,
              FxTime time)
    {
        TestOSCLog& log = oscLog();
        log.event = event;
        log.x = x;
        log.y = y;
        log.activePart = activePart;
        log.modifiers = modifiers;
        log.key = key;
        log.time = time.frame;
        ++log.events;
    }
    bool moveTo(double x, double y, FxTime time)
    {
        auto* setting = fxAPI<FxParameterSettingAPI>(apiManager());
        return setting && setting->setXYValue(x, y, kPoint, time);
    }
    void cursor(const char* name)
    {
        if (auto* canvas = fxAPI<FxOnScreenControlAPI_v4>(apiManager()))
            canvas->setCursor(name);
    }
    bool _dragging = false;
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


// --- Filters the render tests draw with ---------------------------------------------------------

/// Component c of pixel x of row y of a bitmap, as a float (8-bit
/// components read as v / 255, 32-bit ones as they are; half floats are not
/// read by these filters).
inline float component(const FxBitmap& bitmap, std::int32_t x, std::int32_t y, int c)
{
    const auto* row = static_cast<const std::uint8_t*>(bitmap.data) + y * bitmap.rowBytes;
    if (bitmap.info().depth == FxImageInfo::kDepth32Float) {
        float v;
        std::memcpy(&v, row + (4 * x + c) * 4, 4);
        return v;
    }
    return row[4 * x + c] / 255.0f;
}

inline void setComponent(FxBitmap& bitmap, std::int32_t x, std::int32_t y, int c, float v)
{
    auto* row = static_cast<std::uint8_t*>(bitmap.data) + y * bitmap.rowBytes;
    if (bitmap.info().depth == FxImageInfo::kDepth32Float) {
        std::memcpy(row + (4 * x + c) * 4, &v, 4);
        return;
    }
    const float scaled = v * 255.0f + 0.5f;
    row[4 * x + c] = static_cast<std::uint8_t>(scaled < 0.0f ? 0.0f : scaled > 255.0f ? 255.0f : scaled);
}

inline bool bothBitmaps(const FxImage* output, const FxImage* input)
{
    return output && input && output->kind() == FxImage::kBitmap && input->kind() == FxImage::kBitmap &&
           (output->info().depth == FxImageInfo::kDepth8 || output->info().depth == FxImageInfo::kDepth32Float) &&
           input->info().depth == output->info().depth;
}

/// Inverts its input's colours (premultiplied: each colour becomes alpha
/// minus itself), keeping alpha. Thread-safe; no parameters of its own.
class TestInvertFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        sink.setBool("IsThreadSafe", true);
        return true;
    }
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& request) override
    {
        if (!bothBitmaps(output, input))
            return false;
        auto* out = static_cast<FxBitmap*>(output);
        const auto* in = static_cast<const FxBitmap*>(input);
        const FxImageInfo& info = out->info();
        if (info.width != in->info().width || info.height != in->info().height)
            return false;
        // Processor bitmaps come as floats, and the request says so by its code.
        if (info.depth != FxImageInfo::kDepth32Float || request.depth != kFxDepth_FLOAT32)
            return false;
        for (std::int32_t y = 0; y < info.height; ++y)
            for (std::int32_t x = 0; x < info.width; ++x) {
                const float alpha = component(*in, x, y, 0);
                setComponent(*out, x, y, 0, alpha);
                for (int c = 1; c < 4; ++c)
                    setComponent(*out, x, y, c, alpha - component(*in, x, y, c));
            }
        return true;
    }
};

/// A box blur that grows its image: the output is 2 × "Radius" (10) units
/// wider and higher than the input, centred on it; each output pixel is the
/// mean of the (2r + 1)² input pixels around it (transparent outside), the
/// radius r in pixels being "Radius" at the render's scale (so the blur of a
/// layer drawn at half size is half as wide on screen).
class TestGrowBlurFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    std::uint64_t capabilities() const override { return kFxCapability_OutputSize; }
    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addIntSlider("Radius", 1, 10, 0, 50, 0, 50, 1, 0);
    }
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("IsThreadSafe", true);
        return true;
    }
    std::int32_t radius(const FxRenderInfo& info) const
    {
        std::int32_t r = 10;
        if (auto* retrieval = fxAPI<FxParameterRetrievalAPI>(apiManager()))
            retrieval->getIntValue(&r, 1, info.time);
        return r < 0 ? 0 : r;
    }
    /// A length of the plug-in's units in pixels at a render scale (a scale
    /// that is not positive counts as 1).
    static std::int32_t scaled(std::int32_t length, double scale)
    {
        return scale > 0.0 ? std::int32_t(std::lround(length * scale)) : length;
    }
    bool getOutputWidth(std::uint32_t* width, std::uint32_t* height, const FxImage* input,
                       const FxRenderInfo& info) override
    {
        if (!input)
            return false;
        const std::int32_t r = radius(info);
        *width = std::uint32_t(input->info().width + 2 * r);
        *height = std::uint32_t(input->info().height + 2 * r);
        return true;
    }
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override
    {
        if (!bothBitmaps(output, input))
            return false;
        auto* out = static_cast<FxBitmap*>(output);
        const auto* in = static_cast<const FxBitmap*>(input);
        const std::int32_t w = in->info().width, h = in->info().height;
        const std::int32_t ow = out->info().width, oh = out->info().height;
        const std::int32_t rx = scaled(radius(info), info.scaleX), ry = scaled(radius(info), info.scaleY);
        const std::int32_t dx = (ow - w) / 2, dy = (oh - h) / 2;
        const float n = float((2 * rx + 1) * (2 * ry + 1));
        for (std::int32_t y = 0; y < oh; ++y)
            for (std::int32_t x = 0; x < ow; ++x)
                for (int c = 0; c < 4; ++c) {
                    float sum = 0.0f;
                    for (std::int32_t j = -ry; j <= ry; ++j)
                        for (std::int32_t i = -rx; i <= rx; ++i) {
                            const std::int32_t sx = x - dx + i, sy = y - dy + j;
                            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                                sum += component(*in, sx, sy, c);
                        }
                    setComponent(*out, x, y, c, sum / n);
                }
        return true;
    }
};

/// Always fails its render: the host shows its failed-render picture.
class TestFailingFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("IsThreadSafe", true);
        return true;
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return false; }
};

/// The GL entry points the texture invert uses, from the process's GL
/// library (the host has loaded it; the plug-in links nothing).
struct TestGL {
    using BindTexture = void (*)(unsigned, unsigned);
    using PixelStorei = void (*)(unsigned, int);
    using GetTexImage = void (*)(unsigned, int, unsigned, unsigned, void*);
    using TexSubImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    BindTexture bindTexture = nullptr;
    PixelStorei pixelStorei = nullptr;
    GetTexImage getTexImage = nullptr;
    TexSubImage2D texSubImage2D = nullptr;

    static const TestGL& get()
    {
        static const TestGL gl = [] {
            TestGL t;
            void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_NOLOAD);
            if (!library)
                library = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
            if (!library)
                return t;
            t.bindTexture = reinterpret_cast<BindTexture>(dlsym(library, "glBindTexture"));
            t.pixelStorei = reinterpret_cast<PixelStorei>(dlsym(library, "glPixelStorei"));
            t.getTexImage = reinterpret_cast<GetTexImage>(dlsym(library, "glGetTexImage"));
            t.texSubImage2D = reinterpret_cast<TexSubImage2D>(dlsym(library, "glTexSubImage2D"));
            return t;
        }();
        return gl;
    }
    bool usable() const { return bindTexture && pixelStorei && getTexImage && texSubImage2D; }
};

/// The invert on either road: asks for the hardware and takes the software
/// too; with textures it reads its input's texels and writes its output's
/// through GL (RGBA float texels), with bitmaps it inverts them as
/// TestInvertFilter does.
class TestTextureInvertFilter : public TestInvertFilter {
public:
    using TestInvertFilter::TestInvertFilter;
    bool frameSetup(const FxRenderInfo&, const FxImageInfo&, bool* hardware, bool* software) override
    {
        *hardware = TestGL::get().usable();
        *software = true;
        return true;
    }
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& request) override
    {
        if (!output || !input || output->kind() != input->kind())
            return false;
        if (output->kind() == FxImage::kBitmap)
            return TestInvertFilter::renderOutput(output, input, request);
        if (output->kind() != FxImage::kTexture || !TestGL::get().usable())
            return false;
        const TestGL& gl = TestGL::get();
        const auto* in = static_cast<const FxTexture*>(input);
        const auto* out = static_cast<const FxTexture*>(output);
        const std::int32_t w = out->info().width, h = out->info().height;
        if (in->info().width != w || in->info().height != h)
            return false;
        constexpr unsigned kRGBA = 0x1908, kFloat = 0x1406, kPackAlignment = 0x0D05, kUnpackAlignment = 0x0CF5;
        std::vector<float> texels(std::size_t(w) * std::size_t(h) * 4);
        gl.pixelStorei(kPackAlignment, 1);
        gl.bindTexture(in->target, in->textureID);
        gl.getTexImage(in->target, 0, kRGBA, kFloat, texels.data());
        for (std::size_t i = 0; i < texels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                texels[i + c] = texels[i + 3] - texels[i + c];
        gl.pixelStorei(kUnpackAlignment, 1);
        gl.bindTexture(out->target, out->textureID);
        gl.texSubImage2D(out->target, 0, 0, 0, w, h, kRGBA, kFloat, texels.data());
        gl.bindTexture(out->target, 0);
        gl.pixelStorei(kPackAlignment, 4);
        gl.pixelStorei(kUnpackAlignment, 4);
        return true;
    }
};

/// Shows its input one frame earlier: the host's temporal image API hands
/// it the input at the previous frame, copied into the output where both
/// have pixels (transparent elsewhere).
class TestEchoFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("IsThreadSafe", true);
        sink.setBool("MayRemapTime", true);
        return true;
    }
    /// Its picture is another frame's: it changes with the time.
    bool variesOverTime() const override { return true; }
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override
    {
        if (!bothBitmaps(output, input))
            return false;
        auto* temporal = fxAPI<FxTemporalImageAPI>(apiManager());
        if (!temporal)
            return false;
        FxTime earlier = info.time;
        earlier.frame -= 1.0;
        FxBitmap* previous = nullptr;
        if (!temporal->getInputBitmap(&previous, info, earlier) || !previous ||
            previous->info().depth != output->info().depth)
            return false;
        auto* out = static_cast<FxBitmap*>(output);
        const std::int32_t w = out->info().width, h = out->info().height;
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    setComponent(*out, x, y, c,
                                 x < previous->info().width && y < previous->info().height
                                     ? component(*previous, x, y, c)
                                     : 0.0f);
        return true;
    }
};

/// The inversion of TestInvertFilter from a plug-in that says nothing of
/// threads: the host renders it one render at a time.
class TestSerialInvertFilter : public TestInvertFilter {
public:
    using TestInvertFilter::TestInvertFilter;
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        return true;
    }
};

/// Tints its input by the picture its image parameter ("Image", 1) names:
/// each component of each pixel is multiplied by that component of the
/// picture's middle pixel. Naming nothing leaves the input as it is; a
/// picture the host cannot give fails the render.
class TestImageTintFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool addParameters() override
    {
        auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
        return creation && creation->addImageReference("Image", 1, 0);
    }
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        sink.setBool("IsThreadSafe", true);
        return true;
    }
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override
    {
        if (!bothBitmaps(output, input))
            return false;
        auto* retrieval = fxAPI<FxParameterRetrievalAPI>(apiManager());
        if (!retrieval)
            return false;
        FxBitmap* picture = nullptr;
        double x = 0.0, y = 0.0;
        if (!retrieval->getBitmap(&picture, &x, &y, info, 1, info.time))
            return false;
        float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (picture) {
            if (picture->info().depth != output->info().depth || picture->info().width < 1 ||
                picture->info().height < 1)
                return false;
            for (int c = 0; c < 4; ++c)
                tint[c] = component(*picture, picture->info().width / 2, picture->info().height / 2, c);
        }
        auto* out = static_cast<FxBitmap*>(output);
        const auto* in = static_cast<const FxBitmap*>(input);
        for (std::int32_t row = 0; row < out->info().height; ++row)
            for (std::int32_t col = 0; col < out->info().width; ++col)
                for (int c = 0; c < 4; ++c)
                    setComponent(*out, col, row, c, component(*in, col, row, c) * tint[c]);
        return true;
    }
};

/// The same from a plug-in that says nothing of threads.
class TestSerialImageTintFilter : public TestImageTintFilter {
public:
    using TestImageTintFilter::TestImageTintFilter;
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        return true;
    }
};

/// Writes what it learns of the render under way into every output pixel:
/// alpha 1; red the pixel transform's x translation / 100; green 1 when the
/// progress API is there; blue the 3D API's focal length / 100 (0 in a 2D
/// render). Thread-safe, pixel independent.
class TestRenderProbeFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        sink.setBool("IsThreadSafe", true);
        return true;
    }
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo&) override
    {
        if (!bothBitmaps(output, input))
            return false;
        auto* transforms = fxAPI<FxPixelTransformsAPI>(apiManager());
        auto* threeD = fxAPI<Fx3DAPI>(apiManager());
        auto* progress = fxAPI<FxProgressAPI>(apiManager());
        if (!transforms || !threeD)
            return false;
        const FxMatrix44 m = transforms->pixelTransform();
        const float red = float(m.m[0][3] / 100.0);
        const float green = progress ? 1.0f : 0.0f;
        const float blue = float(threeD->focalLengthAtTime(0.0) / 100.0);
        auto* out = static_cast<FxBitmap*>(output);
        for (std::int32_t y = 0; y < out->info().height; ++y)
            for (std::int32_t x = 0; x < out->info().width; ++x) {
                setComponent(*out, x, y, 0, 1.0f);
                setComponent(*out, x, y, 1, red);
                setComponent(*out, x, y, 2, green);
                setComponent(*out, x, y, 3, blue);
            }
        return true;
    }
};

/// Paints its output one flat colour that the name of its "Font" menu's
/// face decides (FNV-1a of the PostScript name spread over red, green and
/// blue): the stand-in of a filter that draws its text in the chosen face,
/// so that another face shows another picture. Thread-safe.
class TestFontTintFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    static constexpr std::uint32_t kFontParameter = 1;
    bool addParameters() override
    {
        auto* fourth = fxAPI<FxParameterCreationAPI_v4>(apiManager());
        return fourth && fourth->addFontMenu("Font", kFontParameter, "Helvetica", 0);
    }
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        sink.setBool("IsThreadSafe", true);
        return true;
    }
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& request) override
    {
        if (!bothBitmaps(output, input))
            return false;
        auto* retrieval = fxAPI<FxParameterRetrievalAPI_v4>(apiManager());
        char font[128] = {};
        if (!retrieval || !retrieval->getFontName(font, sizeof font, kFontParameter, request.time))
            return false;
        std::uint32_t hash = 2166136261u;
        for (const char* c = font; *c; ++c)
            hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        const float red = float(hash & 0xff) / 255.0f;
        const float green = float((hash >> 8) & 0xff) / 255.0f;
        const float blue = float((hash >> 16) & 0xff) / 255.0f;
        auto* out = static_cast<FxBitmap*>(output);
        for (std::int32_t y = 0; y < out->info().height; ++y)
            for (std::int32_t x = 0; x < out->info().width; ++x) {
                setComponent(*out, x, y, 0, 1.0f);
                setComponent(*out, x, y, 1, red);
                setComponent(*out, x, y, 2, green);
                setComponent(*out, x, y, 3, blue);
            }
        return true;
    }
};

} // namespace

#if defined(EXTENDA_TEST_BUNDLE_FILTERS)
static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestParameterFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestDynamicFilter, kFxProtocol_Filter),
};
#elif defined(EXTENDA_TEST_BUNDLE_RENDER)
static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestInvertFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestGrowBlurFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestFailingFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestSerialInvertFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestEchoFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestTextureInvertFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestImageTintFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestSerialImageTintFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestRenderProbeFilter, kFxProtocol_Filter),
};
#elif defined(EXTENDA_TEST_BUNDLE_OSC)
static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestPointControl, kFxProtocol_OnScreenControl),
};
#elif defined(EXTENDA_TEST_BUNDLE_INHOUSE)
// The host's own bundle: it is offered the newer parameter kinds (a font
// menu among them).
static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(TestPlainFilter, kFxProtocol_Filter),
    EXTENDA_PLUGIN_CLASS(TestFontTintFilter, kFxProtocol_Filter),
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

#ifdef EXTENDA_TEST_BUNDLE_OSC
/// The onscreen control's log, for the host's tests to read and to set its
/// drawing space.
extern "C" __attribute__((visibility("default"))) void* ExtendaTestOSCLog() { return &oscLog(); }
#endif

#pragma once

// An effect plug-in that renders through the image graph, for the render
// tests of plug-in filters and generators: its dynamic properties are a
// table the test fills, and its render draws one colour over the output
// pixels (or fails on request). Served by the default plug-in manager while
// a TestRenderPlugInScope lives. Test-only.
//
// Its parameters and properties come from an SDK filter built into the
// process (TestRenderPlugInObject), as a bundle's would; the render goes
// through the record's image-graph road.

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <extenda/FxBundle.h>
#include <kernwell/KWBlendOptions.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plexa::test {

class TestRenderPlugIn;

/// The SDK side of a TestRenderPlugIn: declares "Center" and states the
/// record's property table as its dynamic properties, read at each ask.
class TestRenderPlugInObject : public FxFilter {
public:
    TestRenderPlugInObject(const ADNAPIAccessing* manager, const TestRenderPlugIn* record)
        : FxFilter(manager), _record(record)
    {
    }
    std::uint64_t capabilities() const override
    {
        return kFxCapability_DynamicProperties | kFxCapability_BlendOptions;
    }
    bool addParameters() override;
    /// A light wrap in the record's blend mode (amount 0.25, intensity 0.5,
    /// opacity 0.75); none for a mode below 0.
    const FxBlendOptions* getBlendOptionsAtTime(FxTime) override;
    bool dynamicProperties(FxPropertySink& sink, FxTime, FxError*) const override;
    bool properties(FxPropertySink& sink) const override;
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return false; }
    const TestRenderPlugIn* record() const { return _record; }

private:
    const TestRenderPlugIn* _record;
    FxBlendOptions _blend;
};

class TestRenderPlugIn : public QVEffectPlugIn {
public:
    /// The parameter IDs of the plug-in's own parameters.
    static constexpr std::uint32_t kCenterID = 2;

    TestRenderPlugIn(std::string uuid, std::string className) : _uuid(std::move(uuid)), _className(std::move(className))
    {
    }

    std::string uuid() const override { return _uuid; }
    std::string className() const override { return _className; }
    /// The SDK class. The object it makes belongs to the record that was
    /// asked last on this thread (the instance asks right before it makes
    /// the object).
    const FxPlugInClassEntry* inProcessClass() const override
    {
        creating() = this;
        static const FxPlugInClassEntry entry{
            "TestRenderPlugInObject", kFxProtocol_Filter,
            [](const ADNAPIAccessing* manager) -> FxPlugIn* { return new TestRenderPlugInObject(manager, creating()); },
            [](FxPlugIn* plugIn) {
                if (const TestRenderPlugIn* record = static_cast<TestRenderPlugInObject*>(plugIn)->record())
                    record->noteDestroyed();
                delete plugIn;
            }};
        return &entry;
    }
    bool implementsBlendOptions() const override { return blendMode >= 0; }
    bool outputSize(int inputWidth, int inputHeight, const CMTime&, const QVExtendaSharedBase&, int& width,
                    int& height) const override
    {
        if (grow == 0)
            return false;
        width = inputWidth + grow;
        height = inputHeight + grow;
        return true;
    }
    bool render(QVEffectPlugInRender& request) const override
    {
        const int now = ++_concurrent;
        int seen = maxConcurrent.load();
        while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {
        }
        {
            // A held render waits here, inside the plug-in, until the test
            // lets it go.
            std::unique_lock<std::mutex> lock(_gateMutex);
            ++_entered;
            _gate.notify_all();
            _gate.wait(lock, [this] { return !_held; });
        }
        if (duringRender)
            duringRender(request);
        ++renders;
        lastInputPixels = request.inputPixels;
        lastOutputPixels = request.outputPixels;
        lastScaleX = request.scaleX;
        lastScaleY = request.scaleY;
        lastHadInput = bool(request.input);
        --_concurrent;
        if (fails)
            return false;
        NBRef<NBNode> solid = NBMakeRef<NBSolidColor>(color[0], color[1], color[2], color[3]);
        const KWRect<int>& r = request.outputPixels;
        NBRef<NBNode> crop = NBMakeRef<NBCrop>(r.x, r.y, r.x + r.width, r.y + r.height);
        crop->SetInput(0, solid);
        request.output = crop;
        return true;
    }

    // What the test sets (before renders start).
    std::map<std::string, double> properties;
    /// The static properties the object states (asked once per instance).
    std::map<std::string, double> staticProperties;
    int blendMode = -1;
    int grow = 0;
    bool fails = false;
    float color[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    /// Called inside each render, past the hold (a render it makes there
    /// is nested in the plug-in's).
    std::function<void(const QVEffectPlugInRender&)> duringRender;

    /// Renders that begin from now on wait inside the plug-in until let go.
    void hold()
    {
        std::lock_guard<std::mutex> lock(_gateMutex);
        _held = true;
    }
    /// Lets the held renders go on (and later ones pass).
    void letGo()
    {
        std::lock_guard<std::mutex> lock(_gateMutex);
        _held = false;
        _gate.notify_all();
    }
    /// The renders that have entered the plug-in.
    int entered() const
    {
        std::lock_guard<std::mutex> lock(_gateMutex);
        return _entered;
    }
    /// Waits until `count` renders have entered the plug-in.
    void waitUntilEntered(int count) const
    {
        std::unique_lock<std::mutex> lock(_gateMutex);
        _gate.wait(lock, [&] { return _entered >= count; });
    }
    /// Renders inside the plug-in now.
    int inside() const { return _concurrent.load(); }
    /// The interface object's end: counted, and counted again when a render
    /// was inside the plug-in then.
    void noteDestroyed() const
    {
        ++objectsDestroyed;
        if (_concurrent.load() > 0)
            ++destroyedWhileRendering;
    }

    // What renders leave behind.
    mutable std::atomic<int> renders{0};
    mutable std::atomic<int> maxConcurrent{0};
    mutable std::atomic<int> objectsDestroyed{0};
    mutable std::atomic<int> destroyedWhileRendering{0};
    mutable KWRect<int> lastInputPixels;
    mutable KWRect<int> lastOutputPixels;
    mutable double lastScaleX = 0.0;
    mutable double lastScaleY = 0.0;
    mutable bool lastHadInput = false;

private:
    static const TestRenderPlugIn*& creating()
    {
        static thread_local const TestRenderPlugIn* record = nullptr;
        return record;
    }
    std::string _uuid;
    std::string _className;
    mutable std::atomic<int> _concurrent{0};
    mutable std::mutex _gateMutex;
    mutable std::condition_variable _gate;
    bool _held = false;
    mutable int _entered = 0;
};

/// A 2D position "Center" (ID 2) at (0, 0), through the private creation
/// call of in-house plug-ins.
inline const FxBlendOptions* TestRenderPlugInObject::getBlendOptionsAtTime(FxTime)
{
    if (!_record || _record->blendMode < 0)
        return nullptr;
    _blend = FxBlendOptions(_record->blendMode, 0.25f, 0.5f, 0.75f);
    return &_blend;
}

inline bool TestRenderPlugInObject::addParameters()
{
    auto* creation = fxAPI<FxParameterAPIPrivate>(apiManager());
    return creation && creation->add2DVector("Center", TestRenderPlugIn::kCenterID, 0.0, 0.0, 0);
}

inline bool TestRenderPlugInObject::dynamicProperties(FxPropertySink& sink, FxTime, FxError*) const
{
    if (!_record)
        return false;
    for (const auto& [key, value] : _record->properties)
        sink.setNumber(key.c_str(), value);
    return true;
}

inline bool TestRenderPlugInObject::properties(FxPropertySink& sink) const
{
    if (!_record)
        return false;
    for (const auto& [key, value] : _record->staticProperties)
        sink.setNumber(key.c_str(), value);
    return true;
}

/// Serves a TestRenderPlugIn through the default plug-in manager for the
/// scope's life.
class TestRenderPlugInScope {
public:
    static constexpr const char* kUUID = "6B1D2C3E-0000-4000-8000-00000000F17E";

    TestRenderPlugInScope() : plugIn(std::make_shared<TestRenderPlugIn>(kUUID, "TestRenderFilter"))
    {
        QVDefaultEffectPlugInManager::shared().addPlugIn(plugIn);
    }
    TestRenderPlugInScope(const TestRenderPlugInScope&) = delete;
    TestRenderPlugInScope& operator=(const TestRenderPlugInScope&) = delete;
    ~TestRenderPlugInScope() { QVDefaultEffectPlugInManager::shared().removeAllPlugIns(); }

    std::shared_ptr<TestRenderPlugIn> plugIn;
};

} // namespace plexa::test

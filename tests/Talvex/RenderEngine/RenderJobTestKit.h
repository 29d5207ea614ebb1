/*
 * Builds a 32 x 16 scene with one solid red layer and a render manager, describes frames of it,
 * and collects what render clients are told. A test takes parameters from the fixture, hands them
 * to the manager with one or more named clients, and each client turns its callback into an Answer
 * in the log they share. The log is guarded by a mutex, so callbacks may come from several
 * threads. The layer can be told to fail, which makes its source throw when the frame's nodes are
 * pulled.
 */
#pragma once

// Fake render clients and a small scene for the render-job tests: clients
// record every answer in one shared log, in the order they arrive.

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxImageSource.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBCrop.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace renderjobtest {

constexpr int kWidth = 32;
constexpr int kHeight = 16;

/// One answer a client got.
struct Answer {
    std::string client;
    bool result = false; // else a cancellation
    // Shares ownership, so a test can still examine the result after the callback has returned.
    // Stays empty for a cancellation.
    std::shared_ptr<QVRenderResult> record;
    CMTime time{};
    void* userData = nullptr;
};

struct AnswerLog {
    std::mutex mutex;
    std::vector<Answer> answers;

    void add(Answer a)
    {
        std::lock_guard lock(mutex);
        answers.push_back(std::move(a));
    }
    // Returns a copy and does not empty the log: a second call gives the earlier answers again,
    // with any new ones after them. The lock is held until the copy has been made.
    std::vector<Answer> take()
    {
        std::lock_guard lock(mutex);
        return answers;
    }
};

class FakeClient : public QVRenderClient {
public:
    FakeClient(std::string name, std::shared_ptr<AnswerLog> log) : name(std::move(name)), log(std::move(log)) {}

    // Reads through both pointers without a check, so the result passed in must be there and must
    // not be empty.
    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result) override
    {
        Answer a;
        a.client = name;
        a.result = true;
        a.record = *result;
        a.time = (*result)->time;
        a.userData = (*result)->userData;
        log->add(std::move(a));
    }
    void renderNodeCancelled(const CMTime* time, void* userData) override
    {
        // Leaves result false and record empty, which is how a test tells a cancellation from a
        // finished frame.
        Answer a;
        a.client = name;
        a.time = *time;
        a.userData = userData;
        log->add(std::move(a));
    }
    std::optional<KWColorSpaceHandle> getHMDColorSpaceGamma() const override
    {
        return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
    }

    std::string name;
    std::shared_ptr<AnswerLog> log;
};

/// A solid colour over the 32 x 16 frame, drawn in the plane of its layer
/// with its corner at (-16, -8).
class SolidSource : public VxImageSource {
public:
    explicit SolidSource(bool fails = false) : fails(fails) { setImageSpace(kImageSpaceObject); }
    // The copy keeps the fails flag, so a clone of a failing source fails too.
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new SolidSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        // Throws when the node is asked for, not when the source is made, so the layer can still
        // be added to the graph.
        if (fails)
            throw KWIllegalArgumentException("a source that cannot be drawn");
        NBRef<NBNode> solid(new NBSolidColor(1.0f, 0.0f, 0.0f, 1.0f));
        // Limits the colour to x 0 to 32 and y 0 to 16. The geode's transform later moves that
        // corner to (-16, -8).
        NBRef<NBNode> crop(new NBCrop(0, 0, kWidth, kHeight));
        crop->SetInput(0, solid);
        return crop;
    }

    bool fails;
};

/// A layer of the solid colour; with `fails` set its source throws, so the
/// frame graph cannot be built.
class SolidElement : public QVElement {
public:
    SolidElement() : QVElement(nullptr, KWString("solid"), 0) {}
    // Copies the element but not the fails flag: it takes its default, so a copy of a failing
    // layer draws normally until it is set again.
    SolidElement(const SolidElement& other, std::uint32_t flags) : QVElement(other, flags) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override
    {
        rect = KWRect<double>(-kWidth / 2.0, -kHeight / 2.0, kWidth, kHeight);
    }
    void buildRenderGraph(const QVRenderParams&, VxGraphBuilder& builder, QVRenderGraphState&) override
    {
        // Reads the flag once, when the graph is built. Changing it later does not affect a source
        // that already exists.
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new SolidSource(fails))));
        KWMatrix44Tmpl<double> m;
        // Column 3 holds the translation: -32 / 2 = -16 here and -16 / 2 = -8 below, which matches
        // the bounds given above.
        m[0][3] = -kWidth / 2.0;
        m[1][3] = -kHeight / 2.0;
        geode->transform = m;
        builder.add2d(KWPtr<VxSceneObject>(geode));
    }

    // Atomic, so a test may change it while another thread is building a graph.
    std::atomic<bool> fails{false};
};

class RenderJobFixture : public elementtest::ElementFixture {
protected:
    RenderJobFixture() : log(std::make_shared<AnswerLog>()) { element = setUpScene(scene()); }

    /// A 32 x 16 scene at 30 frames per second with one solid layer and a
    /// render manager; answers the layer.
    static SolidElement* setUpScene(QVScene& scene)
    {
        QVSceneSettings& settings = scene.getSettings();
        settings.width = kWidth;
        settings.height = kHeight;
        settings.frameRate = 30.0;
        settings.ntsc = false;
        settings.fieldRenderingMode = 0;
        auto* layer = new SolidElement();
        // The scene gets the layer as a raw pointer and the caller gets the same one back, so use
        // it only while the scene still holds the layer.
        scene.addRootNode(layer);
        // The layer lasts from 0 to 100 s, which is 3000 frames at 30 per second; choose test
        // frames within that.
        layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        scene.setRenderManager(new QVRenderManager(&scene));
        return layer;
    }

    // All clients write to the fixture's one log, so give each its own name to tell their answers
    // apart.
    KWPtr<QVRenderClient> client(const std::string& name)
    {
        return KWPtr<QVRenderClient>(new FakeClient(name, log));
    }

    /// A frame of the scene: linear working space, sRGB output, opaque
    /// black background, 8 bits.
    QVRenderParams frameParams(bool cpu = true, int frame = 0,
                               KWPixelFormat::ChannelOrder order = KWPixelFormat::kRGBA8)
    {
        QVRenderParams params;
        params.setWidth(kWidth);
        params.setHeight(kHeight);
        params.setDepth(8);
        params.setNumChannels(4);
        params.setImageType(KWImageAttributes::kImageTypeBitmap);
        params.setImagePixelFormat(order);
        params.setWorkingColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
        params.setOutputColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
        params.setROI(KWRect<int>(0, 0, kWidth, kHeight));
        // Works on a local copy, so the change takes effect only when it is set back on the
        // params.
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        params.state.time = scene().getTimeForFrame(frame);
        // Comes last, after the direct write to state.time, so that no hash worked out from
        // earlier values is kept. Code that changes the params' fields afterwards should clear
        // them again.
        params.clearHashes();
        return params;
    }

    std::shared_ptr<AnswerLog> log;
    SolidElement* element = nullptr;
};

} // namespace renderjobtest

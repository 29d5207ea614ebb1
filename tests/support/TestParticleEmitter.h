#pragma once

// A stand-in particle emitter for shapes whose strokes draw particles (no
// emitter type is registered in this system; they come from plug-ins): it
// draws nothing, answers as told and records the calls it receives.

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVParticlePaintIF.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace plexa::test {

/// An emitter that draws nothing, answers as told and counts the calls.
class TestParticleEmitter : public QVElement, public QVParticlePaintIF {
public:
    /// `factory`: the factory the emitter answers as (none by default).
    explicit TestParticleEmitter(QVFactory* factory = nullptr) : QVElement(factory, KWString("Emitter"), 0) {}

    void styleDidChange() override { ++calls["styleDidChange"]; }
    void boundsForState(KWRect<double>& rect, const QVRenderState& state) override
    {
        ++calls["boundsForState"];
        boundsTime = state.time;
        boundsState = state;
        if (onBounds)
            onBounds();
        rect = bounds;
    }
    bool projectedBoundsForState(KWRect<double>& rect, const KWMatrix44Tmpl<double>& matrix,
                                 const QVRenderState&) override
    {
        projectedThrough = matrix;
        rect = bounds;
        return true;
    }
    bool rendersInScreenSpace() override { return screenSpace; }
    bool depthBlurFlag() override { return depthBlur; }
    bool skipsImageCache(const QVShapeRenderState&) override { return skipCache; }
    void writeHash(KWHashWriteStream& stream, const QVRenderParams&) override { stream.writeValue(hashSeed); }
    void assignFrom(QVSceneNode*) override { ++calls["assignFrom"]; }
    void beginInteractive() override { ++calls["beginInteractive"]; }
    void endInteractive() override { ++calls["endInteractive"]; }
    QVChannelBase* strokeWidthChannel() override { return widthChannel; }
    QVChannelBase* strokeSpacingChannel() override { return spacingChannel; }
    QVChannelBase* strokeJitterChannel() override { return jitterChannel; }
    QVChannelBase* strokeRotationChannel() override { return rotationChannel; }
    bool isSimulationGroup() override { return simulation; }
    bool is3D() const override { return threeD; }
    int particleRenderMode(const CMTime&) const override { return renderMode; }
    void setOwner(QVSceneNode* node) override
    {
        QVElement::setOwner(node);
        owner = node;
    }

    std::int64_t openMedia() override { return count("openMedia"); }
    std::int64_t prerollBegin(const QVRenderParams&, FLFrameRequest&, double, RBPrerollSync*) override
    {
        return count("prerollBegin");
    }
    std::int64_t prerollEnd(const QVRenderParams&, FLFrameRequest&) override { return count("prerollEnd"); }
    std::int64_t setRate(const QVRenderParams&, FLFrameRequest&, double) override { return count("setRate"); }
    std::int64_t scheduleTokens(const QVRenderParams&, const QVTokenRequestList& requests, FLFrameRequest&,
                                QVScheduleTokenList*) override
    {
        tokenRequests["scheduleTokens"] = requests;
        return count("scheduleTokens");
    }
    std::int64_t hintTokensWillImage(const QVRenderParams&, const QVTokenRequestList& requests,
                                     FLFrameRequest&) override
    {
        tokenRequests["hintTokensWillImage"] = requests;
        return count("hintTokensWillImage");
    }
    std::int64_t getTokensImage(const QVRenderParams&, const QVTokenRequestList& requests, FLFrameRequest&) override
    {
        tokenRequests["getTokensImage"] = requests;
        return count("getTokensImage");
    }
    void pruneTokensAtTime(const CMTime&, const char*) override { count("pruneTokensAtTime"); }
    void pruneTokensExceptAtTime(const CMTime&, const char*) override { count("pruneTokensExceptAtTime"); }
    void pruneAllTokens(const char*) override { count("pruneAllTokens"); }

    // The emitter's part of the renderer's graph: one geode tagged with
    // kParticleGeodeID, so that tests see where the particles went.
    static constexpr std::uint32_t kParticleGeodeID = 4242;
    void buildRenderGraph(const QVRenderParams&, VxGraphBuilder& builder, QVRenderGraphState& state) override
    {
        ++calls["buildRenderGraph"];
        graphDepthClip = state.depthClip;
        KWPtr<VxGeode> geode(new VxGeode());
        geode->elementID[0] = kParticleGeodeID;
        builder.add2d(geode);
    }
    void buildLighting(VxGeode&, const VxLightSet&, const QVRenderParams&) override { ++calls["buildLighting"]; }
    void setVantrixTransform(VxSceneObject& object, const QVRenderParams&) override { object.setTransform(own); }
    bool doesTransformFromLocalToScreenSpace(const QVRenderParams&) override { return toScreen; }

    std::int64_t count(const char* what)
    {
        ++calls[what];
        return 0;
    }

    std::map<std::string, int> calls;
    /// The token requests each token call received last.
    std::map<std::string, QVTokenRequestList> tokenRequests;
    QVSceneNode* owner = nullptr;
    KWRect<double> bounds{-5, -5, 10, 10};
    CMTime boundsTime = kCMTimeInvalid;
    /// The render state boundsForState was asked for last.
    QVRenderState boundsState;
    /// Run inside boundsForState (to look at what the caller holds).
    std::function<void()> onBounds;
    bool screenSpace = false;
    bool skipCache = false;
    bool simulation = false;
    /// The stroke channels the emitter answers (none by default).
    QVChannelBase* widthChannel = nullptr;
    QVChannelBase* spacingChannel = nullptr;
    QVChannelBase* jitterChannel = nullptr;
    QVChannelBase* rotationChannel = nullptr;
    bool threeD = false;
    int renderMode = 0;
    bool depthBlur = false;
    bool toScreen = false;
    bool graphDepthClip = false;
    std::uint32_t hashSeed = 1;
    KWMatrix44Tmpl<double> own;
    KWMatrix44Tmpl<double> projectedThrough;
};

} // namespace plexa::test

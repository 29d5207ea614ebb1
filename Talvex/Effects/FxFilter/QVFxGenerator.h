#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <atomic>
#include <cstdint>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <iosfwd>
#include <memory>

class QVEffectPlugIn;
class QVRenderState;
class QVSceneNodeFactory;

/// A generator whose picture an effects plug-in draws. The plug-in is named
/// by the string the generator is made with (a plug-in UUID or class name),
/// which is also its first name; its parameters go into the generator folder
/// beside width, height and aspect ratio.
///
/// In the project file its element carries "pluginName", "pluginUUID" (the
/// plug-in's UUID, or the string it was made with while the plug-in is
/// missing), "pluginVersion" and "pluginDynamicParams".
class QV_EXPORT QVFxGenerator : public QVImageGenerator, public QVExtendaSharedBase {
public:
    /// `pluginVersion`: the plug-in's version when the generator was first
    /// made (−1: the plug-in's own); `dynamicParams`: the plug-in builds its
    /// parameters itself. Without dynamic parameters the plug-in adds its
    /// parameters, then the host its flip checkbox (10002).
    QVFxGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                  bool dynamicParams);
    /// Copies the channels; the plug-in adds nothing again.
    QVFxGenerator(const QVFxGenerator& source, std::uint32_t copyFlags);
    ~QVFxGenerator() override;

    /// Assignment from another plug-in generator (a bad cast for any
    /// other node): its plug-in class name comes along.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// True: "pluginName" is written.
    bool saveInternalName() override;
    /// The name setInternalName gave, else the object's name.
    const KWString& getInternalName() const;
    /// Names the plug-in's object for good (the name written as
    /// "pluginName" and shown by the failed-render picture), whatever the
    /// user calls it.
    void setInternalName(const KWString& name);
    bool isPluginMissing(KWString* name) override;
    /// Entering a scene: the handler's render contexts take the scene's
    /// working colour space and blending gamma, the plug-in's set-up ends
    /// (its parameter changes reach it from the scene's document from then
    /// on), a lens-flare generator blends additively (mode 8) the first
    /// time it enters a scene, and a generator made new hands a gradient
    /// plug-in its height once.
    void didAddToScene(QVScene* scene) override;
    /// Leaving a scene: the document no longer tells the plug-in of changes,
    /// and the plug-in closes its windows.
    void willRemoveFromScene(QVScene* scene) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Enabled while the plug-in's connection holds.
    bool isEnabled(bool checkAncestors = false, bool checkSolo = false) const override;
    void didChangeChannelState(QVChannelBase* channel) override;
    /// The flip and publish-onscreen-controls channels keep their IDs.
    bool shouldRenumberChannel(QVChannelBase* channel) override;
    /// Any node but an image element that stands for an effect's source.
    bool canChanRefBeSetTo(const QVChanObjectManipRef* ref, const QVObjectManipulator* target) const override;
    bool variesOverTime() override;
    /// A plug-in whose picture changes with time adds the time to the hash.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool withEffects) override;
    using QVImageGenerator::calcHashForState;
    bool doesTransformFromLocalToScreenSpace(const QVRenderParams& params) override;
    using QVExtendaSharedBase::doesTransformFromLocalToScreenSpace;
    /// True for a generator made new until the plug-in has had its height
    /// (false for a copy).
    bool creationFlag() const { return _creationFlag; }
    /// "pluginUUID", "pluginVersion" and, only when the plug-in adds
    /// parameters at run time, "pluginDynamicParams" (1).
    void writePluginAttributes(KWSerializerWriteStream& stream) override;
    /// Parameters the plug-in added after its set-up are described first in
    /// the scene node's body (after the transform node's elements), so that
    /// reading makes their channels before their values arrive.
    void writeDynamicParamsInBody(KWSerializerWriteStream& stream) override;
    /// The node's factories, and those of the parameters added after the
    /// plug-in's set-up.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// The descriptions of added parameters go to their reader first.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    /// The node a "scenenode" element names, for the readers of scenes and
    /// groups: a legacy replacement generator whose "version" is below 1.0
    /// through `createOldNode` with "pluginName" (which defaults to "name");
    /// a newer one through `createNode` with "pluginUUID", or "pluginName"
    /// when that is empty; another plug-in generator through its factory's
    /// four-argument `createNode` with that string, "pluginVersion" and
    /// "pluginDynamicParams"; every other node through `createNode` with
    /// `name`.
    // --- Rendering ---------------------------------------------------------------------------

    /// The plug-in's level at the parameters' time.
    int pixelTransformSupport(const VxRenderParameters& parameters, QVRenderParams& params) override;
    /// The plug-in's image at the parameters' time.
    /// False once an out-of-process plug-in is declared misbehaving.
    bool isConnectionValid() const { return QVExtendaSharedBase::isConnectionValid(); }
    /// The folder of the plug-in's parameters among the generator's own
    /// channels (the parameter handler's root folder).
    QVChannelFolder* getRootChannelFolder() const;
    /// Turns the generator itself off (its channels too).
    void disableRootChannel() override;
    NBRef<NBNode> getNimbrel(VxAgent& agent, const QVRenderParams& params) override;
    /// The plug-in's image at `time` as an image-graph node: empty while the
    /// plug-in is missing or its render fails.
    NBRef<NBNode> getNimbrel(VxAgent& agent, const CMTime& time, QVRenderParams& params);
    /// Whether the plug-in is a bundle's generator class.
    static bool isBundleGenerator(const QVEffectPlugIn& plugIn);
    /// The failed-render picture over the output pixels.
    NBRef<NBNode> failedRenderNode(const KWRect<int>& pixels) const;
    /// The image a bundle generator draws its frame into, `width` ×
    /// `height` at `depth` bits: an image-graph image when the plug-in
    /// renders those at `time`, else a texture for `hardware` (named 1 of
    /// the rectangle target until the render begins), else an alpha-first
    /// bitmap of its own memory (null past the bitmap limit). Its bounds
    /// rectangle is `bounds`, its domain the size of `region` centred on the
    /// origin, with the render's field order and field, colour space,
    /// primaries, the render scale and the agent's pixel transform.
    /// `infoOut`: its info.
    std::shared_ptr<FxImage> createOutputFxImage(const VxAgent& agent, int width, int height, int depth,
                                                 bool hardware, const KWRect<double>& region,
                                                 const KWRect<double>& bounds, double scaleX, double scaleY,
                                                 const FxTime& fxTime, const CMTime& time,
                                                 const QVRenderParams& params, FxImageInfo* infoOut) const;
    /// A bundle generator's frame over `pixels`. A plug-in that asks for the
    /// hardware, while the agent renders on GL with a current context and
    /// the plug-in runs in this process, draws into a texture attached to a
    /// framebuffer of its own, read back into the node; everything else
    /// fills a 32-bit float bitmap (bottom row first), which becomes the
    /// node. The failed-render image when the plug-in reports failure.
    NBRef<NBNode> renderBundleGenerator(VxAgent& agent, const CMTime& time, QVRenderParams& params,
                                        const QVRenderState& state, const KWRect<int>& pixels, double scaleX,
                                        double scaleY);
    /// The indentation, "image parameter: ", the names of the nodes the
    /// image parameters show (", " between them) and a newline.
    void print(std::ostream& os, int indent) const;
    /// A QVVxFxGenerator for the parameters, not in film space.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;
    /// The element's bounds.
    void getPlugInBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// The generator itself.
    QVSceneNode* getPlugInSceneNode() const override { return const_cast<QVFxGenerator*>(this); }

    // --- Bounds ---------------------------------------------------------------------------------

    /// A plug-in drawing in screen space draws over the scene's frame,
    /// centred on the origin: (−w/2, −h/2, w, h); nothing without a scene.
    static KWRect<double> screenSpaceBounds(const QVScene* scene);
    /// The agent's pixel transform moved so that the origin lands on the
    /// middle of the scene's frame in pixels at the scale (sx, sy): with o
    /// the origin's pixel position, dx = sx · w/2 − o.x times row 3 added
    /// to row 0, dy likewise to row 1 (each only when not 0).
    static KWMatrix44Tmpl<double> screenSpacePixelTransform(const KWMatrix44Tmpl<double>& m, double sx, double sy,
                                                            double sceneWidth, double sceneHeight);
    /// Whether bounds of that size at the resolution exceed `maxSize` pixels
    /// a side (a plug-in that renders image-graph nodes is not limited).
    static bool isTooBig(const KWRect<double>& bounds, double resolutionX, double resolutionY, int maxSize);
    /// How often the too-large alert was asked for (tests).
    int tooBigReports() const { return _tooBigReports.load(); }
    /// Records the file's version and sets the point conventions for it.
    bool parseBegin(KWSerializerReadStream& stream) override;

    // --- Engine calls: the node's own, then the nodes its image parameters name ---------------

    bool isPlugInActiveAtTime(const CMTime& t) const override;
    std::int64_t openMedia() override;
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                              RBPrerollSync* sync) override;
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request) override;
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate) override;
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request, QVScheduleTokenList* tokens) override;
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request) override;
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request) override;
    void pruneTokensAtTime(const CMTime& time, const char* reason) override;
    void pruneTokensExceptAtTime(const CMTime& time, const char* reason) override;
    void pruneAllTokens(const char* reason) override;

    static QVSceneNode* createNodeForElement(QVSceneNodeFactory& factory, KWSerializerReadStream& stream,
                                             const KWStreamElement& element, const KWString& name,
                                             std::uint32_t objectID);

private:
    /// Logs and posts the too-large alert.
    void reportTooBig(int maxSize, int bitDepth);
    /// The document observer that hands parameter changes to the plug-in.
    class ParameterObserver : public QVCPPObserver {
    public:
        explicit ParameterObserver(QVFxGenerator& generator) : _generator(generator) {}
        void notify(unsigned int flags) override;

    private:
        QVFxGenerator& _generator;
    };
    /// Stops observing `document` (any document for null).
    void stopObserving(QVDocument* document);

    std::atomic<int> _tooBigReports{0};
    bool _creationFlag = true;
    ParameterObserver _observer{*this};
    QVDocument* _observedDocument = nullptr;
};

#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/QVEffect.h>

#include <cstdint>

class KWBlendOptions;

/// A filter whose image an effects plug-in computes. The plug-in is named by
/// the string the filter is made with (a plug-in UUID or class name), which
/// is also the filter's first name; its parameters are channels under the
/// filter's root channel.
///
/// In the project file the filter's element carries, besides the effect's
/// attributes, "pluginUUID" (the plug-in's UUID, or the string the filter
/// was made with while the plug-in is missing), "pluginVersion" and
/// "pluginDynamicParams".
class QV_EXPORT QVFxFilter : public QVEffect, public QVExtendaSharedBase {
public:
    /// `pluginVersion`: the plug-in's version when the filter was first made
    /// (−1: the plug-in's own); `dynamicParams`: the plug-in builds its
    /// parameters itself. Without dynamic parameters the plug-in adds its
    /// parameters, then the host its mix slider (10001), flip checkbox
    /// (10002) and input-points checkbox (10003).
    QVFxFilter(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
               bool dynamicParams);
    /// Copies the channels; the plug-in adds nothing again.
    QVFxFilter(const QVFxFilter& source, std::uint32_t copyFlags);
    ~QVFxFilter() override;

    /// True: "pluginName" is written.
    bool saveInternalName() override;
    bool isPluginMissing(KWString* name) override;
    /// The effect's header, then the plug-in's attributes.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// While the plug-in is missing, parameters the filter does not hold are
    /// made from the file so that they are saved again; a filter with
    /// dynamic parameters recreates them from their descriptions.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// A filter with dynamic parameters writes their descriptions first.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Files of format version 4 or lower may hold the mix slider under
    /// another ID: it goes back under 10001.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// The ID the mix slider is entered under: 10001 but while an old
    /// project is read.
    std::uint32_t getMixChannelID() const { return _mixChannelID; }

    // --- Rendering ---------------------------------------------------------------------------

    /// The input's bounds grown or shrunk to the plug-in's output size
    /// (centred on the input); the input's bounds while the effect is
    /// inactive, the plug-in missing or the mix 0. Nothing without input.
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// While the plug-in asks for images during its own render, the image
    /// node's default; otherwise makeRenderImageSource with a copy of the
    /// parameters.
    KWPtr<VxImageSource> makeRenderTemporalSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                  bool flag) override;
    /// A QVVxNbFilter when the plug-in renders image-graph nodes at the
    /// parameters' time, else a QVVxFilter (not in film space), over the
    /// input's temporal source.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;
    /// 0.
    int process(const QVRenderParams& params) override;
    /// The plug-in's image over the input, mixed with the input by the mix
    /// amount (see mix).
    NBRef<NBNode> getNimbrel(VxAgent& agent, KWPtr<VxImageSource> input, const CMTime& time,
                             QVRenderParams& params) override;
    /// A QVVxNbFilter (not in film space) while the filter is active, its
    /// plug-in present and the mix above 0 at the parameters' time; else
    /// empty.
    KWPtr<QVVxFilter> createNewVantrixNode(const QVRenderParams& params) override;
    bool isPixelIndependent(const CMTime& t) override;
    bool isPositionIndependent(const CMTime& t) override;
    bool isTimeIndependent() override;
    bool doesSupportLargeRenderScale(const CMTime& t) override;
    /// The plug-in's answer at time zero.
    bool doesTransformFromLocalToScreenSpace() override;
    using QVExtendaSharedBase::doesTransformFromLocalToScreenSpace;
    /// The plug-in's blend options while it answers them and the mix is
    /// above 0 at the parameters' time; else empty.
    KWPtr<KWBlendOptions> getBlendOptions(const QVRenderParams& params) override;
    /// The filter's bounds.
    void getPlugInBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// The node the filter is applied to.
    QVSceneNode* getPlugInSceneNode() const override { return getOwner(); }

    /// The mix slider's value at `t`; 0 without it.
    double getMixAmount(const CMTime& t) const;
    /// The plug-in's output node over the input node by the mix amount:
    /// the output alone at mix 1 or when the plug-in mixes by itself,
    /// otherwise a cross-fade of the two (mix 0 gives the input). A failed
    /// render or a missing output is replaced by the failed-render image of
    /// the output pixels.
    NBRef<NBNode> mix(VxAgent& agent, const KWRect<int>& outputPixels, const CMTime& time,
                      const NBRef<NBNode>& input, bool succeeded, const NBRef<NBNode>& output);
    /// The failed-render image: `pixels` filled with opaque red.
    static NBRef<NBNode> failedRenderNode(const KWRect<int>& pixels);

private:
    /// Gives `channel` the ID `newID`, enters it under it and drops the
    /// entry under `storedID`, which becomes `newID`.
    void updateParameterID(QVChannelBase* channel, std::uint32_t& storedID, std::uint32_t newID);

    std::uint32_t _mixChannelID = QVExtendaParameterHandler::kMixID;
};

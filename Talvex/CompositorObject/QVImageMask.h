#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>

/// A mask made from the pictures of another element or media item (its
/// source), or of its owner when no source is set. It draws nothing itself:
/// its channels choose the source and its frame, and how the source's image
/// becomes a mask value.
///
/// Channels, in the node's object folder: 100 "Channel Mask Source" (the
/// image well: reference, frame, hold frame, offset, wrap mode), 101 colour
/// channel (0 red, 1 green, 2 blue, 3 alpha, 4 luminance; default 3), 103
/// blend mode (0 add, 1 subtract, 2 replace, 3 intersect, 4 add; default 0),
/// 102 invert (off), 104 stencil (on), 105 stretch (off). The getters read
/// time zero.
///
/// A named source object is disabled once, the first time the mask resolves
/// it (it then shows only through the mask). A mask whose source leads back
/// to itself, through its owner or through other image masks, is met again
/// while it is being resolved on the same thread; that second visit finds no
/// source, so bounds, evaluation and render end there.
class QV_EXPORT QVImageMask : public QVSceneNode, public QVImageNode {
public:
    enum : std::uint32_t {
        kSourceID = 100,
        kColorChannelID = 101,
        kInvertID = 102,
        kBlendModeID = 103,
        kStencilID = 104,
        kStretchID = 105,
    };

    QVImageMask(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageMask(const QVImageMask& source, std::uint32_t copyFlags);
    ~QVImageMask() override;

    /// The scene node's assignment, then every channel from `other`, which
    /// must be an image mask; the source-disabled flag is left alone.
    /// @throws std::bad_cast when `other` is not an image mask.
    QVSceneNode& operator=(const QVSceneNode& other) override;

    /// This mask.
    QVObjectManipulator* getObjectManipulator() override;
    /// getImageBoundsWithEffects.
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// The source's bounds at the source time (an element's getBounds);
    /// without a source the width and height become −1.
    void getImageBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// With enabled effects, the first effect's bounds over the chain that
    /// ends at the mask; getImageBounds otherwise.
    void getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state) override;
    /// 0 × 0, then the source's dimensions at the source time.
    void getDimensions(float* width, float* height, const QVRenderState& state) override;
    /// The source's evaluation at the source time; 0 without a source.
    long eval(const QVRenderParams& params) override;
    /// Never: an image mask is not hit on the canvas.
    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                          KWVector3<double>& hitPoint, std::uint32_t flags) override;
    using QVSceneNode::hitCheck;
    /// Inactive while the owner's masks are off; else the mask's own
    /// activity at `t` floored to the scene's frame, and `t` must lie
    /// within the source's extent (the owner's without a source). Clears
    /// the source-disabled flag when there is no source.
    bool isActiveAtTime(const CMTime& t, bool checkAncestors = false, bool checkSolo = false,
                        bool checkEnabled = true) const override;
    /// The source's natural duration (zero without one) and flags (6).
    CMTime getNaturalDuration() override;
    std::uint32_t getNaturalDurationFlags() override;
    /// Media calls: the scene node's own, then the source's when it is an
    /// element or a media item, at the source time (token lists are
    /// remapped to it; pruning passes unchanged). Without such a source
    /// openMedia answers 0.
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
    /// The scene node's remapping, then every time of the list becomes its
    /// source time.
    std::int64_t remapTokens(std::vector<CMTime>& times) override;
    /// The media times of every request (not the requests' own times)
    /// replaced by their source times.
    QVTokenRequestList remapRequests(const QVTokenRequestList& requests) const;

    /// After reading, a named source counts as disabled already.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// A QVImageMaskRender for this mask; an empty image while this mask is
    /// already being rendered on this thread.
    KWPtr<VxImageSource> makeRender(const QVRenderParams& params, QVRenderGraphState& state, bool flag) override;
    KWColorSpaceHandle getWorkingColorSpace() const override;
    double getBlendingGamma() const override;
    /// The source's pixel aspect: an element's transform aspect, a media
    /// item's own; 1 for any other source and without one.
    double getPixelAspectRatioRN() override;
    /// The mask's own state hash and static hash, as every object's: the
    /// render caches of what shows the mask follow its channels.
    KWHash128 getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params,
                                ObjectList& visited) override;
    KWHash128 getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited) override;

    /// An image node and scene node of the mask's own scene dropped onto the
    /// mask itself may become its source (drop kind 1, link); one whose
    /// render would lead back to this mask is refused.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t itemCount) override;
    /// Makes the dropped object the source: one undo step on the source
    /// channel, the object switched off (once: the mask counts it as
    /// disabled), the document told (notification 8).
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1, std::uint32_t position,
                              std::uint32_t op3, std::uint32_t flags, const CMTime& t) override;
    /// Whether rendering `node` as this mask's source would render this mask
    /// again: the mask itself, or a node whose masks, members or image-mask
    /// sources lead to it. The owner itself does not (it is drawn bare).
    bool wouldLeadBack(const QVSceneNode* node) const;

    /// The named source object, or the owner as an image node, or null (also
    /// while this mask is being resolved further up the same thread). The
    /// first time a named source is met it is disabled.
    QVImageNode* getMaskSource() const;
    /// The source as getMaskSource finds it, without the resolution guard
    /// or the disabling: for questions that must not change the scene.
    QVImageNode* resolveSource() const;
    /// The time in the source's own timeline shown at `t`: the well's frame
    /// time for `t` plus the start of the mask's time extent.
    CMTime getMaskSourceTime(const CMTime& t) const;
    /// Disables a newly named source (lazily, as resolution does).
    void updateSource();
    /// The reference changed in the interface: disables the new source.
    void sourceDidChange();
    bool isSourceDisabled() const { return _sourceDisabled; }

    int getMaskBlendMode() const;
    int getColorChannel() const;
    bool getInvert() const;
    bool getStencil() const;
    bool getStretch() const;
    /// The wrap mode of the well at time zero: 0 none, 1 repeat, 2 mirror.
    int getWrapMode() const;

    QVChannelImageWithOptions& getSourceChannel() { return _source; }
    const QVChannelImageWithOptions& getSourceChannel() const { return _source; }
    QVChannelEnum& getColorChannelChannel() { return _colorChannel; }
    QVChannelEnum& getBlendModeChannel() { return _blendMode; }
    QVChannelBool& getInvertChannel() { return _invert; }
    QVChannelBool& getStencilChannel() { return _stencil; }
    QVChannelBool& getStretchChannel() { return _stretch; }

    /// While alive, `mask` counts as being resolved on this thread; `entered`
    /// is false (and nothing is recorded) when it already was.
    class QV_EXPORT Resolving {
    public:
        explicit Resolving(const QVImageMask* mask);
        ~Resolving();
        Resolving(const Resolving&) = delete;
        Resolving& operator=(const Resolving&) = delete;
        bool entered() const { return _entered; }

    private:
        const QVImageMask* _mask;
        bool _entered;
    };
    /// Whether `mask` is being resolved on this thread.
    static bool isResolving(const QVImageMask* mask);

private:
    /// The source when it is an element or a media item, or null.
    QVSceneNode* mediaSource() const;
    /// A copy of `params` at the source time.
    QVRenderParams atSourceTime(const QVRenderParams& params) const;
    /// The dragged object as a source this mask may take, or null.
    QVSceneNode* droppableSource(QVFactoryBase* source, QVChannelBase* target) const;
    void finishConstruction();
    /// A copy of `state` at the source time.
    QVRenderState atSourceTime(const QVRenderState& state) const;

    QVChannelImageWithOptions _source;
    QVChannelEnum _colorChannel;
    QVChannelEnum _blendMode;
    QVChannelBool _invert;
    QVChannelBool _stencil;
    QVChannelBool _stretch;
    mutable bool _sourceDisabled = false;
};

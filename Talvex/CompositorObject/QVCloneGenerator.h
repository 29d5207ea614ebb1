#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelRetimeFrame.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <kernwell/KWSpinLock.h>

#include <cstdint>

class QVChanElementOrFootageRef;
class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelEnumRetime;
class QVChannelFolder;

/// The clone layer: an element with no image of its own that shows the
/// fully rendered image of another image node of its scene (its source),
/// with the source's effects and masks but without its crop and four-corner
/// pin. Its own transform, blending, effects, masks and timing apply; its
/// time runs through its retiming channels before it reaches the source.
///
/// The source is stored as an object ID and resolved on every use. A source
/// that would show the clone itself (the clone, a group holding it, or a
/// chain of clones and groups leading back to it) is refused: the clone then
/// has no source, although the stored ID stays so that files round-trip.
class QV_EXPORT QVCloneGenerator : public QVElement {
public:
    enum ChannelID : std::uint32_t {
        kCloneFolderID = 1,
        kSourceID = 300,
        kTimeRemapID = 304,
        kTimeScaleID = 305,
        kTimeReverseID = 306,
        kEndConditionID = 307,
        kLoopDurationID = 308,
        kRetimeFrameID = 309,
        kRetimeSamplingID = 310,
        kRetimeFrameCacheID = 311,
        kDurationCacheID = 312,
    };

    QVCloneGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The copy keeps the same source ID.
    QVCloneGenerator(const QVCloneGenerator& source, std::uint32_t copyFlags);
    ~QVCloneGenerator() override;

    /// A new clone made by the application through the clone factory; null
    /// without a running application.
    static QVCloneGenerator* createClone(const KWString& name, std::uint32_t objectID);

    /// Sets the source ID (0 for null); a scene node source also gives the
    /// clone its time offset and extent and its scene. Then the retiming
    /// channels go back to their defaults.
    void setSourceNode(QVSceneNode* node);
    /// The source: the image node of the clone's scene named by the stored
    /// ID, unless it would show the clone itself; null otherwise.
    QVSceneNode* getSourceNode() const;
    /// The stored source ID, whether or not it resolves.
    std::uint32_t getSourceID() const;

    /// The source time for a clone time: the clone's retiming applied,
    /// held to [0, natural duration − one frame], plus the source's offset.
    CMTime getTimeRemappedFrame(const CMTime& time);
    /// A copy of the parameters at the remapped time, state hashes cleared.
    QVRenderParams getTimeRemappedParams(const QVRenderParams& params);

    // Retiming channels; null inside transition, effect and title documents
    // (the clone is not retimed there).
    QVChannelDouble* getTimeScale() const;
    QVChannelBool* getTimeReverse() const;
    QVChannelEnum* getTimeRemap() const;
    QVChannelRetimeFrame* getRetimeFrame() const;
    QVChannelDouble* getRetimeFrameCache() const;
    QVChannelEnumRetime* getRetimeSampling() const;
    QVChannelEnum* getEndCondition() const;
    QVChannelDouble* getLoopDuration() const;
    QVChannelDouble* getDurationCache() const;

    QVChannelFolder& getCloneFolder() const { return *_cloneFolder; }
    QVChanElementOrFootageRef& getSourceChannel() const { return *_source; }

    // --- Overridden operations --------------------------------------------------------------------

    /// The scene node's assignment, then every clone channel from `other`,
    /// which must be a clone (std::bad_cast otherwise).
    QVSceneNode& operator=(const QVSceneNode& other) override;
    long eval(const QVRenderParams& params) override;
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
    std::int64_t remapTokens(std::vector<CMTime>& times) override;
    QVSceneNode* getInput() override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    void didFinishLoadingIntoScene() override;
    bool canHaveDescendants() const override;
    bool hasDescendants() const override;
    std::uint32_t numberOfDescendants() const override;
    /// True for an image element or image generator source without
    /// enabled masks.
    bool shouldWrapTexture() override;
    /// False: the clone shows its source's finished image in its own plane,
    /// whatever its own effects do.
    bool doesTransformFromLocalToScreenSpace(const QVRenderParams& params) override;
    double getPixelAspectRatio() const override;
    QVObjectManipulator* getObjectManipulator() override;
    void getDimensions(float* width, float* height, const QVRenderState& state) override;
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    void getImageBounds(KWRect<double>* rect, const QVRenderState& state) override;
    void getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state) override;
    double getPixelAspectRatioRN() override;
    bool hasEnabledMasks() const override;
    void getMasks(std::vector<QVSceneNode*>& masks) override;
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;
    bool areEffectsAppliedInScreenSpace() override;
    void setName(const KWString& name, bool withUndo = false) override;
    /// A copy of the factory's prototype names its clone folder after itself
    /// (the prototype's folder bears the name of the first clone made).
    void didCreateCopyForCopyOnWrite() override;
    CMTime getNaturalDuration() override;
    std::uint32_t getNaturalDurationFlags() override;

private:
    void bindChannels();
    /// Writes the source ID; an ID whose node would show the clone again is
    /// kept without a dependency edge.
    void storeSourceID(std::uint32_t id, QVSceneNode* node);
    /// The node the stored ID names in the clone's scene when it is an image
    /// node; no cycle test.
    QVSceneNode* storedSource() const;
    /// Whether showing `node` would show this clone again.
    bool leadsBack(QVSceneNode* node) const;
    /// The retiming channels answer only in composition and generator
    /// documents.
    bool isRetimed() const;
    CMTime frameDuration() const;

    QVChannelFolder* _cloneFolder = nullptr;
    QVChanElementOrFootageRef* _source = nullptr;
    QVChannelEnum* _timeRemap = nullptr;
    QVChannelDouble* _timeScale = nullptr;
    QVChannelBool* _timeReverse = nullptr;
    QVChannelEnum* _endCondition = nullptr;
    QVChannelDouble* _loopDuration = nullptr;
    QVChannelRetimeFrame* _retimeFrame = nullptr;
    QVChannelEnumRetime* _retimeSampling = nullptr;
    QVChannelDouble* _retimeFrameCache = nullptr;
    QVChannelDouble* _durationCache = nullptr;
    /// The source ID as read from a file, until loading ends.
    std::uint32_t _loadedSourceID = 0;
    KWSpinLock _lock;
};

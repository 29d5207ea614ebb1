#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextBehavior.h>

#include <Talvex/Application/QVLocking.h>
#include <Talvex/Behaviors/QVAddRemoveChanIF.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWUUID.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QVChannel;
class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelPercent;
class QVChannelSeed;
class QVChannelUint32;
class QVMaterialBase;
class TXSequenceCurveNode;
class TXTextLayout;

/// One selection window of the sequence behaviour: a plateau of full
/// influence from `start` for `width`, with ramps of `spread` on both sides,
/// in positions of the text from 0 (first unit) to 1.
struct QVSequenceSelection {
    double start = 0;
    double width = 0;
    double rangeStart = 0;
    double rangeLength = 1;
    double spread = 0;
    std::uint8_t flag = 0;
    /// Positions above it count as outside when wrapping.
    double upper = 1;
    /// The shift applied to positions before the plateau when wrapping.
    double period = 1;
};

/// The text behaviour that animates any per-glyph attribute of a text layer
/// (format, face, outline, glow, drop shadow, character offset, extrusion,
/// material values) without per-glyph keyframes.
///
/// The user switches attributes of the behaviour's own TXSequenceChannels
/// set on and gives them target values; for each switched-on attribute the
/// behaviour hangs a TXSequenceCurveNode on the text layer's channel of the
/// same identifier path. Per glyph and time the behaviour works out an
/// influence in [0, 1] (how far the glyph has gone from its own value to
/// the target) from its units (characters, words, lines, the whole text or
/// a custom range), direction, spread, speed curve, loops, end condition and
/// subselection; in the custom mode every unit plays the target channels'
/// keyframes at its own delayed time instead.
///
/// Threads: parameters, attachment, notifications and loading run on the
/// main thread. Glyph values and influences are evaluated on render
/// threads; the behaviour's recursive mutex guards the influence cache, the
/// random-order table and the unit mapping, and is always taken after the
/// text layer's lock (the layer holds it while it evaluates glyphs).
class TX_EXPORT TXSequenceBehavior : public TXTextBehavior, public QVAddRemoveChanIF, public QVLocking {
public:
    static const KWUUID kFactoryID;

    enum : std::uint32_t {
        kControlsFolderID = 201,
        kSequencingID = 202,
        kUnitsID = 203,
        kSpreadID = 204,
        kDirectionID = 205,
        kRandomSeedID = 207,
        kSpeedID = 208,
        kCustomSpeedID = 209,
        kLoopsID = 210,
        kApplySpeedID = 211,
        kEndConditionID = 212,
        kEndOffsetID = 213,
        kVarianceID = 214,
        kVarianceMinID = 215,
        kVarianceMaxID = 216,
        kVarianceSeedID = 217,
        kStartID = 218,
        kEndID = 219,
        kVarianceFolderID = 220,
        kVarianceAmountID = 221,
        kNoisinessID = 222,
        kFixEndPointsID = 223,
        kDrawSelectionID = 224,
        kSelectionColorID = 225,
        kOSCModeID = 226,
        kPositionOptionsID = 227,
        kCurveGenerationID = 228,
        kSubselectionFolderID = 229,
        kSubselectionUnitsID = 230,
        kSubselectionStartID = 231,
        kSubselectionEndID = 232,
        kSubselectionInvertID = 233,
        kSubselectionReverseID = 234,
        kStartOffsetID = 235,
        kEaseStrengthID = 236,
    };
    /// Sequencing modes.
    enum : int { kTo = 0, kFrom = 1, kThrough = 2, kThroughInverted = 3, kCustom = 4 };
    /// Units.
    enum : int { kCharacter = 0, kCharacterNoSpaces = 1, kWord = 2, kLine = 3, kAll = 4, kCustomRange = 5 };
    /// Directions.
    enum : int { kLeftToRight = 0, kRightToLeft = 1, kMiddleOut = 2, kEndsIn = 3, kRandom = 4 };
    /// Speed curves.
    enum : int { kConstant = 0, kEaseIn = 1, kEaseOut = 2, kEaseInOut = 3, kAccelerate = 4, kDecelerate = 5,
                 kCustomSpeed = 6 };

    /// The influences of one frame's glyphs at one time.
    struct InfluenceCache {
        CMTime time = kCMTimeZero;
        std::uint32_t useCount = 0;
        std::map<std::uint32_t, double> influences;
    };

    TXSequenceBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Every parameter with its value and animation, the sequenced channels,
    /// the text layer and the materials state; the caches start empty and
    /// the copy observes no document.
    TXSequenceBehavior(const TXSequenceBehavior& source, std::uint32_t copyFlags);
    ~TXSequenceBehavior() override;
    /// The selection parameters and the channel set of another sequence
    /// behaviour (std::bad_cast for another kind), then the curve nodes
    /// follow the sequenced channels' switches. The subselection group, Draw
    /// Selection, Selection Color, OSC Mode, Position Options and the two
    /// file-version switches keep their own values.
    TXSequenceBehavior& operator=(const QVBehavior& other) override;
    /// An undo step's kept copy: everything assignment takes and also the
    /// channels it leaves out, with the position-mode state that goes with
    /// Position Options.
    void restoreStateForUndo(const QVBehavior& saved) override;

    // --- Behaviour framework -----------------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void sceneNodeDidLoad() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemove() override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    void notify(unsigned int flags) override;
    bool needsToObserve() override { return true; }
    /// A sequence sees each notification pass after the channel behaviours
    /// (15000) and before the shape behaviours (1000).
    static constexpr long kSequenceObserverOrder = 1001;
    long getObserverOrder() const override { return kSequenceObserverOrder; }
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    bool canBake() override { return false; }
    /// The material folders of the set write their layers' folders only
    /// when the text's style writes its materials, as the text's own set.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool isTextSequenceChannelEnabled(std::uint32_t id, std::uint32_t materialID, std::uint32_t layerID) override;
    /// The framework's activity test, and an animation longer than one
    /// frame. Outside a scene (no frame duration) the behaviour is
    /// inactive, so glyphs keep their own values.
    bool isActiveAtTime(const CMTime& t, bool enabledArg = false, bool second = false,
                        bool checkEnabled = true) const override;
    bool shouldRenumberChannel(QVChannelBase*) override { return false; }

    // --- Sequenced channels --------------------------------------------------------------------------

    /// Switches the channel (and its folders) on and hangs curve nodes on
    /// the text layer's channel of the same path.
    virtual void addChannel(QVChannelBase* channel);
    /// Takes the curve nodes off the text layer's channels (each child of a
    /// folder).
    virtual void removeChannel(QVChannelBase* channel);
    /// Switches the channel off, its folder too when nothing in it stays
    /// on (the material's folder follows inside a material layer), and
    /// removes it.
    virtual void hideParentAndRemoveChannel(QVChannelBase* channel);
    void attachDescendantSequencedChannels(QVChannelFolder* folder);
    void addSequencedChannelsRecursive(const std::vector<QVChannelBase*>& list, int depth);
    void addCurveNodes(QVChannelBase* channel, QVChannelBase* textChannel);
    void removeCurveNodes(QVChannelBase* channel);
    /// Whether the text channel `text` is the one behaviour channel `c`
    /// drives, for taking its node off: the same identifier and parent
    /// identifier, and inside a four-corner folder the same corner folder
    /// too; a channel without parent matches on its identifier alone.
    static bool compareChannelsForRemoveCurveNodes(const QVChannelBase* text, const QVChannelBase* c);
    bool channelChildrenHaveProcessingNodes(QVChannelBase* folder) const;
    void fixControlsFolderLocation();
    bool sequenceChannelsMatchTextSequenceChannels() const;
    void sequenceBehaviorDidLoad();
    void updateMaterialSequenceChannelFlags();
    void addMaterial(QVMaterialBase* material, std::size_t index);
    void removeMaterial(std::size_t index);
    void removeMaterialLayer(std::size_t layerIndex, std::size_t materialIndex);
    /// The text channel a behaviour channel drives: the same identifier
    /// path below the layer's object folder as below the behaviour's root;
    /// null when the path does not resolve.
    QVChannelBase* textChannelFor(const QVChannelBase* channel) const;

    // --- Add/remove-parameter menu ----------------------------------------------------------------

    void arAddToUndo(const KWString& name, int kind) override;
    void arAddChannel(QVChannelBase* channel) override;
    void arRemoveChannel(QVChannelBase* channel) override;
    void arGetChannelList(std::vector<QVChannelBase*>& list) override;
    QVObjectManipulator* arGetObjectManipulator() override;
    bool arHideChannel(QVChannelBase* channel) override;
    bool arDisableChannel(QVChannelBase* channel) override;
    bool arAddSeparatorAfterChannel(QVChannelBase* channel) override;

    // --- Locking ----------------------------------------------------------------------------------

    std::uint32_t getLockingID() const override;
    QVLockingGroupList* getLockingGroups() override;
    void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) override;

    // --- Influence ----------------------------------------------------------------------------------

    /// The glyph's influence in [0, 1] at the time (the glyph index is
    /// truncated; the channel is not used). From the cache when it holds a
    /// record for exactly this time.
    virtual double getInfluence(const CMTime& time, double glyphIndex, QVChannel* channel = nullptr);
    /// The selections for the time, and whether wrapping applies.
    void getSelection(const CMTime& time, std::vector<QVSequenceSelection>& selections, bool& wrap) const;
    void getSequenceToSelection(const CMTime& time, double position, bool reversed,
                                std::vector<QVSequenceSelection>& selections) const;
    void getSequenceFromSelection(const CMTime& time, double position, bool reversed,
                                  std::vector<QVSequenceSelection>& selections) const;
    void getSequenceThroughSelection(const CMTime& time, double position, bool reversed,
                                     std::vector<QVSequenceSelection>& selections) const;
    QVSequenceSelection makeSelection(const CMTime& time, double fraction, double begin, double end, double width,
                                      double spread, bool swap) const;
    double trapezoid(double position, double start, double end, double rampIn, double rampOut, bool wrap,
                     double upper, double period, int speed) const;
    double computePosition(int speed, double fraction) const;

    /// The number of units of the text (1 for the whole text).
    std::uint32_t getNumObjects() const;
    double getObjectSpanInPercent() const;
    virtual double objectIndexToPercent(std::int64_t index) const;
    double getSpreadInPercent() const;
    /// The glyph's unit in the order of the direction; negative for a glyph
    /// in no unit (a space when spaces are ignored).
    std::int64_t charIndexToUnitIndex(std::uint32_t charIndex) const;
    /// The glyph's unit of that kind, in string order.
    std::int64_t charIndexToUnitIndex(std::uint32_t charIndex, int unit) const;
    bool charIndexToSelectionIndex(std::uint32_t charIndex, std::uint32_t& index) const;
    void applySubselection(const CMTime& time, std::uint32_t glyphIndex, double& influence) const;
    /// The unit at that slot of the seeded random order; an index outside
    /// the order answers itself.
    std::int64_t shuffle(std::int64_t index) const;
    int getPerObjectSpeed() const;
    CMTime getAnimationDuration() const;

    /// Called around each frame the text layer builds: makes (or counts
    /// another use of) the record of the time's influences of glyphs 0 …
    /// glyphCount − 1, and lets it go.
    void createInfluenceCache(const CMTime& time, std::uint32_t glyphCount);
    void clearInfluenceCache(const CMTime& time);
    std::size_t getInfluenceCacheRecordCount() const;

    // --- Glyph values -------------------------------------------------------------------------------

    /// The glyph's animated value of the target channel: its own value when
    /// inactive, else the custom or the selection value.
    double getValue(const CMTime& time, double glyphIndex, QVChannel* channel, double value);
    double getSelectionValue(const CMTime& time, double glyphIndex, QVChannel* channel, double value);
    double getCustomAnimationValue(const CMTime& time, double glyphIndex, QVChannel* channel, double value);
    CMTime getCustomAnimationTime(const CMTime& time, double glyphIndex);
    double getChanValue(const CMTime& time, double glyphIndex, QVChannel* channel) const;
    double getCustomSpeed(double fraction) const;
    double getCustomSpeedDuration() const;
    void setUpDefaultCustomSpeed(QVScene* scene);
    void getKeyframeExtent(CMTime& first, CMTime& last) const;
    /// Frames over which the layer's current glyph animates: (start, count).
    std::pair<std::int64_t, std::int64_t> getRange();
    std::pair<std::int64_t, std::int64_t> getKeyframeExtentForSequencedObject();

    // --- Evaluation with another sequencing mode ----------------------------------------------------

    /// While one lives, this thread's evaluations of the behaviour read the
    /// given sequencing mode instead of the Sequencing channel's, and go
    /// past the influence cache (neither reading nor making records), so
    /// that what they compute reaches no other thread. Nothing is written:
    /// render threads and the undo history never see the other mode. Nests.
    class TX_EXPORT SequencingOverride {
    public:
        SequencingOverride(const TXSequenceBehavior& behavior, int mode);
        ~SequencingOverride();
        SequencingOverride(const SequencingOverride&) = delete;
        SequencingOverride& operator=(const SequencingOverride&) = delete;

    private:
        const TXSequenceBehavior* _previousBehavior;
        int _previousMode;
    };
    /// The sequencing mode evaluations on this thread use.
    int getSequencingMode() const { return mode(); }

    // --- Accessors -----------------------------------------------------------------------------------

    TXTextLayout* getTextLayout() const { return _textLayout.load(std::memory_order_acquire); }
    TXSequenceChannels& getSequenceChannels() { return *_channels; }
    const TXSequenceChannels& getSequenceChannels() const { return *_channels; }
    QVChannelFolder* getControlsFolder() const { return _controls; }
    /// The parameter channel of that identifier (null for none).
    QVChannel* getParameter(std::uint32_t id) const;
    bool areMaterialsInitialized() const { return _materialsInitialized; }
    std::recursive_mutex& getMutex() const { return _mutex; }

private:
    void buildParameters();
    void bindParameters();
    void finishParameters();
    void setTextLayout(TXTextLayout* layer) { _textLayout.store(layer, std::memory_order_release); }
    void updateMaterialLayerFoldersWritten();
    double param(std::uint32_t id, const CMTime& t) const;
    int paramInt(std::uint32_t id, const CMTime& t) const;
    double paramAtZero(std::uint32_t id) const { return param(id, kCMTimeZero); }
    int mode() const;
    /// Whether this thread evaluates the behaviour under a SequencingOverride.
    bool sequencingOverridden() const;
    int units() const;
    int direction() const;
    CMTime frameDuration() const;
    CMTime frames(double count) const;
    double influenceUncached(const CMTime& time, std::uint32_t glyph) const;
    double trapezoidDepth(double position, double start, double end, double rampIn, double rampOut, bool wrap,
                          double upper, double period, int speed, int depth) const;
    double positionScale(const QVChannel* channel, double glyphIndex, const CMTime& t) const;
    double varianceNoise(double frequency, double position, std::uint32_t seed, double persistence,
                         std::uint32_t fix, double span) const;
    void stopObservingDocument();
    void convertPositionOptions(bool toPercent);
    /// Assignment; with `wholeState` the channels it leaves out are taken too.
    void assignFrom(const TXSequenceBehavior& other, bool wholeState);

    std::unique_ptr<TXSequenceChannels> _channels;
    QVChannelFolder* _controls = nullptr;
    std::map<std::uint32_t, QVChannel*> _parameters;
    std::atomic<TXTextLayout*> _textLayout{nullptr};

    mutable std::recursive_mutex _mutex;
    std::list<InfluenceCache> _influenceCaches;
    mutable bool _durationValid = false;
    mutable CMTime _duration = kCMTimeZero;
    mutable std::vector<std::int64_t> _order;
    mutable std::uint32_t _orderCount = 0;
    mutable std::uint32_t _orderSeed = 0;
    mutable bool _orderBuilt = false;

    bool _materialsInitialized = false;
    bool _positionPercent = false;
};

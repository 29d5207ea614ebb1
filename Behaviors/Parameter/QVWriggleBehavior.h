#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <kernwell/KWMutex.h>

#include <atomic>
#include <cstdint>
#include <vector>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelPercent;
class QVChannelSeed;

/// Makes its parameter drift smoothly and irregularly: a one-dimensional
/// fractal value noise of the elapsed time, driven by a seed, added to,
/// subtracted from or multiplied into the parameter. Each node carries a
/// channel number that tells the sub-channels of a folder target apart.
///
/// Results are cached for one (local time, extra number) at a time under
/// the behaviour's own mutex, never held while channels are read. Every
/// dirty() empties the cache and counts; a solve that began under an older
/// count, or before any channel changed (QVChannel::valueGeneration), does
/// not store its result, and a result is served only while no channel has
/// changed since it was computed.
///
/// Settings that a link or rig drives past their channels' ranges are held
/// at evaluation: at most kMaxOctaves octaves.
class BH_EXPORT QVWriggleBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kOffsetID = 200;
    static constexpr std::uint32_t kMultiplierID = 201;
    static constexpr std::uint32_t kApplyModeID = 202;
    static constexpr std::uint32_t kFrequencyID = 203;
    static constexpr std::uint32_t kPhaseID = 204;
    static constexpr std::uint32_t kOctavesID = 205;
    static constexpr std::uint32_t kFrequencyStepID = 206;
    static constexpr std::uint32_t kNoisinessID = 207;
    static constexpr std::uint32_t kLinkID = 208;
    static constexpr std::uint32_t kSeedID = 209;
    static constexpr std::uint32_t kStartOffsetID = 211;
    static constexpr std::uint32_t kEndOffsetID = 212;
    static constexpr std::uint32_t kAffectObjectsID = 213;
    static constexpr std::uint32_t kHiddenID = 214;
    static constexpr int kMaxOctaves = 20;

    QVWriggleBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVWriggleBehavior(const QVWriggleBehavior& source, std::uint32_t copyFlags);
    ~QVWriggleBehavior() override;

    QVWriggleBehavior& operator=(const QVBehavior& other) override;
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel) override;
    void didSkipApplyingToNonkeyframableChannel(QVChannel* channel) override;
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    void dirty() override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    void sceneNodeDidLoad() override;

    /// Whether the target's object is of the one kind whose extra number
    /// varies the seed.
    bool canAffectObjects();
    /// The channel number of the node made for `channel`: its ID plus, for
    /// each parent below the target, the parent's ID × 100^k (k = 1, 2, ...),
    /// in 32-bit unsigned arithmetic.
    std::uint32_t channelNumberFor(const QVChannelBase* channel) const;

    /// The fractal noise at coordinate X: `octaves` octaves (none below 1,
    /// at most kMaxOctaves) of cosine-blended lattice hashes, the frequency
    /// times `step` and the weight times `noisiness` after each; `z` stands
    /// for the left lattice value at index 0 of the first octave.
    static double noise(double x, std::uint32_t seed, int octaves, double frequency, double step, double noisiness,
                        double z);

    /// `value` wriggled in apply mode `mode` (0 add, 1 subtract, 2 multiply,
    /// 3 add and subtract; any other mode leaves it) by the noise at X with
    /// the octave count read from `octavesSetting` (truncated, at most
    /// kMaxOctaves; below 1 the neutral noise).
    static double applyNoise(double value, int mode, double offset, double multiplier, double x, std::uint32_t seed,
                             double octavesSetting, double frequency, double step, double noisiness);
    /// The number of dirty() calls so far.
    std::uint64_t dirtyCount() const { return _dirtyCount.load(std::memory_order_acquire); }
    bool isOffsetFromFile() const { return _offsetFromFile; }
    bool isLoadedFromOldFile() const { return _loadedFromOldFile; }

    QVChannelDouble* getOffsetChannel() const { return _offset; }
    QVChannelPercent* getMultiplierChannel() const { return _multiplier; }
    QVChannelEnum* getApplyModeChannel() const { return _applyMode; }
    QVChannelDouble* getFrequencyChannel() const { return _frequency; }
    QVChannelDouble* getPhaseChannel() const { return _phase; }
    QVChannelDouble* getOctavesChannel() const { return _octaves; }
    QVChannelDouble* getFrequencyStepChannel() const { return _frequencyStep; }
    QVChannelDouble* getNoisinessChannel() const { return _noisiness; }
    QVChannelBool* getLinkChannel() const { return _link; }
    QVChannelBool* getAffectObjectsChannel() const { return _affectObjects; }
    QVChannelSeed* getSeedChannel() const { return _seed; }
    QVChannelDouble* getStartOffsetChannel() const { return _startOffset; }
    QVChannelDouble* getEndOffsetChannel() const { return _endOffset; }
    QVChannelBool* getHiddenChannel() const { return _hidden; }

private:
    struct Entry {
        unsigned channel = 0;
        bool valid = false;
        double input = 0;
        double output = 0;
    };

    void bindChannels();
    double compute(unsigned index, const CMTime& g, const CMTime& p, double evalArg, double value);
    void clearCache();

    QVChannelDouble* _offset = nullptr;
    QVChannelPercent* _multiplier = nullptr;
    QVChannelEnum* _applyMode = nullptr;
    QVChannelDouble* _frequency = nullptr;
    QVChannelDouble* _phase = nullptr;
    QVChannelDouble* _octaves = nullptr;
    QVChannelDouble* _frequencyStep = nullptr;
    QVChannelDouble* _noisiness = nullptr;
    QVChannelBool* _link = nullptr;
    QVChannelBool* _affectObjects = nullptr;
    QVChannelSeed* _seed = nullptr;
    QVChannelDouble* _startOffset = nullptr;
    QVChannelDouble* _endOffset = nullptr;
    QVChannelBool* _hidden = nullptr;
    bool _offsetFromFile = false;
    bool _loadedFromOldFile = false;

    // The results of one (local time, extra number, channel values) solve,
    // per channel number, under their own mutex.
    struct ResultCache {
        KWMutex mutex;
        CMTime time = kCMTimeInvalid;
        double extra = -1;
        std::uint64_t values = 0;
        // One entry per channel number; a few at most, so a vector that
        // keeps its storage when emptied beats a map that allocates per time.
        std::vector<Entry> entries;
    };
    ResultCache resultCache;
    std::atomic<std::uint64_t> _dirtyCount{0};
};

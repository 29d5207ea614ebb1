#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <mutex>
#include <vector>

class QVChannel;
class QVLockingGroupMutex;
class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelPercent;
class QVChannelSeed;
class TXTextLayout;
class TXTextSequenceBehavior;

/// The parameters of the first-generation text sequence behaviour and all of
/// its arithmetic: which objects of the text (characters, words or lines)
/// are selected at a time, how the selection sweeps through the text, how
/// far the effect spreads beyond it, the seeded shuffle of the objects, the
/// influence per glyph and the replay of a source channel's animation object
/// by object.
///
/// Object k of n occupies [k/n, (k+1)/n) of the text; its centre is
/// (k + 0.5)/n. The channels live in the "Text Sequence Behavior Params"
/// folder of the owner's channel folder.
///
/// Degenerate inputs stay finite: a Repeat of 0 (or less) means no sweep
/// (offset 0, every object replays the span's start); an object count of 0
/// (an empty text, or words of a text of spaces) gives influence 0 and
/// leaves replayed values alone; an owner outside a scene (no frame rate)
/// is inactive: influence 0, values passed through.
///
/// Threads: channels are edited on the main thread. The queries may run on
/// several render threads at once: they read channels and the owner's text
/// layer under the layer's lock, and the permutation cache under its own
/// mutex (taken after the layer's lock, never before it).
class TX_EXPORT TXSequenceParams {
public:
    enum ChannelID : std::uint32_t {
        kSelectID = 100,
        kStartID = 101,
        kEndID = 102,
        kSpreadID = 103,
        kOffsetDirectionID = 104,
        kRandomID = 105,
        kMapAnimationID = 106,
        kOffsetBehaviorID = 107,
        kOffsetID = 108,
        kRepeatID = 109,
        kRandomSeedID = 110,
    };
    enum Select : int { kCharacters = 0, kWords = 1, kLines = 2, kWholeText = 3, kCustomRange = 4 };
    enum OffsetBehavior : int {
        kLinear = 0,
        kBackAndForth = 1,
        kEaseIn = 2,
        kEaseOut = 3,
        kEaseInOut = 4,
        kManual = 5,
    };

    /// Makes the folder (ID folderID, in parent) and its channels with their
    /// defaults and ranges; a folder of that ID already in parent (a copied
    /// owner's) gives way.
    TXSequenceParams(QVChannelFolder* parent, std::uint32_t folderID, TXTextSequenceBehavior* owner);
    /// A copy of source's folder and channels in parent (the copy that a
    /// copied owner's folder holds already is taken over); the permutation
    /// cache starts empty, the seed it was built with is kept.
    TXSequenceParams(const TXSequenceParams& source, QVChannelFolder* parent, TXTextSequenceBehavior* owner);
    TXSequenceParams(const TXSequenceParams&) = delete;
    TXSequenceParams& operator=(const TXSequenceParams&) = delete;
    /// Takes the folder and its channels out of the parent and deletes them.
    ~TXSequenceParams();

    /// Assigns the folder and every channel from source; the owner stays and
    /// the permutation cache is emptied.
    void assignChannels(const TXSequenceParams& source);

    // --- Object counts and indices ------------------------------------------------------------

    /// The number of objects by Select at time zero (the time is not used).
    unsigned getNumObjects(const CMTime& t) const;
    /// Start at t in custom-range mode, else 0.
    double getStart(const CMTime& t) const;
    /// The end of the selection as a fraction of the text before the offset.
    double getEnd(const CMTime& t) const;
    /// The width of one object (0 without objects).
    double getSpan(const CMTime& t) const;
    unsigned charIndexToSelectionIndex(unsigned charIndex, double frames) const;
    unsigned selectionIndexToCharIndex(unsigned index, const CMTime& t) const;
    double percentIndexToSelectionIndex(double x, const CMTime& t) const;
    /// The centre of object k as a fraction of the text.
    double normalizeIndex(unsigned index, double frames) const;
    /// The permuted selection index of the character.
    unsigned shuffle(unsigned charIndex, double frames) const;

    // --- Sweep, influence and replay ----------------------------------------------------------

    /// The selection start as a fraction of the text, before Start.
    double getOffset(const CMTime& t) const;
    /// In [0, 1]: how strongly the glyph's object is affected at t.
    double getInfluence(const CMTime& t, double glyphIndex) const;
    /// The source channel's animation replayed for the glyph's object at the
    /// time `frames` (scene frames); `value` when the owner is not active.
    double getValue(double frames, double glyphIndex, QVChannel* source, double value) const;

    // --- Bounds the onscreen control draws (character indices) ----------------------------------

    unsigned getSelectionBegin(const CMTime& t) const;
    unsigned getSelectionEnd(const CMTime& t) const;
    unsigned getSpreadBegin(const CMTime& t) const;
    unsigned getSpreadEnd(const CMTime& t) const;

    /// t plus the time offset of the root channel of the owner's scene node.
    CMTime objectLocalToGlobalTime(const CMTime& t) const;

    // --- Channels -------------------------------------------------------------------------------

    QVChannelFolder* getFolder() const { return _folder; }
    QVChannelEnum* getOffsetBehaviorChan() const { return _offsetBehavior; }
    QVChannelPercent* getOffsetChan() const { return _offset; }
    QVChannelDouble* getRepeatChan() const { return _repeat; }
    QVChannelBool* getRandomChan() const { return _random; }
    QVChannelSeed* getRandomSeedChan() const { return _randomSeed; }
    QVChannelEnum* getOffsetDirectionChan() const { return _offsetDirection; }
    QVChannelEnum* getSelectChan() const { return _select; }
    QVChannelPercent* getStartChan() const { return _start; }
    QVChannelPercent* getEndChan() const { return _end; }
    QVChannelDouble* getSpreadChan() const { return _spread; }
    QVChannelEnum* getMapAnimationChan() const { return _mapAnimation; }
    TXTextSequenceBehavior* getOwner() const { return _owner; }

    /// The permutation cache as it stands (count, seed, entries), for tests
    /// and the inspector.
    unsigned getCachedCount() const;
    std::uint32_t getCachedSeed() const;
    std::vector<std::uint32_t> getCachedPermutation() const;

    /// The permutation of n objects for a seed: 0..n-1 shuffled by the
    /// 48-bit generator of the drand48 family seeded as srand48 seeds it.
    static std::vector<std::uint32_t> makePermutation(unsigned n, std::uint32_t seed);

private:
    void bindChannels();
    void applyRanges();
    TXTextLayout* layer() const;
    /// The owner's text layer's lock (recursive), or none without a layer.
    std::unique_lock<QVLockingGroupMutex> lockLayer() const;
    /// The object count for a Select value.
    unsigned countFor(int select) const;
    int selectAt(const CMTime& t) const;
    int selectAtFrames(double frames) const;
    unsigned toCharIndex(long long index, int select) const;
    double frameRate() const;
    CMTime frameDuration() const;

    TXTextSequenceBehavior* _owner;
    QVChannelFolder* _folder = nullptr;
    QVChannelEnum* _offsetBehavior = nullptr;
    QVChannelPercent* _offset = nullptr;
    QVChannelDouble* _repeat = nullptr;
    QVChannelBool* _random = nullptr;
    QVChannelSeed* _randomSeed = nullptr;
    QVChannelEnum* _offsetDirection = nullptr;
    QVChannelEnum* _select = nullptr;
    QVChannelPercent* _start = nullptr;
    QVChannelPercent* _end = nullptr;
    QVChannelDouble* _spread = nullptr;
    QVChannelEnum* _mapAnimation = nullptr;

    // The permutation cache (built on the first shuffle, rebuilt when the
    // count or the seed changes).
    mutable std::mutex _cacheMutex;
    mutable std::vector<std::uint32_t> _permutation;
    mutable unsigned _cachedCount = 0;
    mutable std::uint32_t _cachedSeed = 0;
};

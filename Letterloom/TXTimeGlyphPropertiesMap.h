#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <deque>
#include <map>

/// The glyph values of one text layer kept per time: each glyph's position
/// and the rotation its text path gives it, one hash per time of the state
/// they were computed from, and a recency list through which old times are
/// evicted eight at a time. Times are keys by CMTimeCompare (1/2 s and
/// 15/30 s are one key). No lock of its own: every use holds the owning
/// layer's layout lock.
class TX_EXPORT TXTimeGlyphPropertiesMap {
public:
    struct GlyphProperties {
        KWVector3<double> position{};
        KWVector3<double> pathRotation{};
    };
    using GlyphMap = std::map<std::uint32_t, GlyphProperties>;

    /// The recency list's length past which setHash trims, and how many
    /// times one trim evicts.
    static constexpr std::size_t kMaxTimes = 25;
    static constexpr int kEvictedPerTrim = 8;

    /// The glyph map in use for time: the pre-selected one when set, else
    /// time's own (made empty when missing).
    GlyphMap& glyphPropertiesMap(const CMTime& time);
    /// time's glyph map (made when missing) becomes the pre-selected one.
    GlyphMap& preSelectGlyphMap(const CMTime& time);
    void clearPreSelectedGlyphMap() { _preSelected = nullptr; }
    bool hasPreSelection() const { return _preSelected != nullptr; }

    void setPosition(const CMTime& time, std::uint32_t glyph, const KWVector3<double>& position);
    void setPathRotation(const CMTime& time, std::uint32_t glyph, const KWVector3<double>& rotation);
    /// The glyph's entry in the map in use for time; a glyph without one
    /// reads the entry of the greatest index; an empty map reads zero.
    KWVector3<double> getPosition(const CMTime& time, std::uint32_t glyph);
    KWVector3<double> getPathRotation(const CMTime& time, std::uint32_t glyph);

    /// Trims the recency list, stores hash for time and promotes it.
    void setHash(const CMTime& time, const KWHash128& hash);
    /// time's hash, all zero when it has none (makes nothing).
    KWHash128 getHash(const CMTime& time) const;
    /// time goes to the front of the recency list (never trims).
    void promoteTime(const CMTime& time);
    /// Drops time's glyph map and hash. Evicting the pre-selected time
    /// clears the pre-selection.
    void evict(const CMTime& time);
    /// Evicts every time of the recency list but the most recent.
    void flush();
    /// Drops every time's hash, keeping the glyph maps: a kept map is then
    /// read, never taken as current for its time.
    void forgetHashes() { _hashes.clear(); }

    /// For inspection: the recency list, most recent first, and whether a
    /// time holds a glyph map.
    const std::deque<CMTime>& recency() const { return _recency; }
    bool hasGlyphMap(const CMTime& time) const { return _glyphs.count(time) != 0; }

private:
    GlyphProperties& entry(const CMTime& time, std::uint32_t glyph);
    const GlyphProperties* lookup(const CMTime& time, std::uint32_t glyph);

    std::map<CMTime, GlyphMap> _glyphs;
    std::map<CMTime, KWHash128> _hashes;
    std::deque<CMTime> _recency;
    GlyphMap* _preSelected = nullptr;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWString.h>
#include <ui/Color.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVScene;

/// The part of a merged bar that belongs to one object.
struct QV_EXPORT QVTimelineBarOverlay {
    KWTimeRange range;
    std::uint32_t objectID = 0;

    bool operator==(const QVTimelineBarOverlay& other) const = default;
};

/// A time region where two or more bars of a row overlap, with the number of
/// unselected children that cover it (zero as soon as a selected child does).
struct QV_EXPORT QVTimelineOverlap {
    KWTimeRange range;
    std::int32_t count = 0;

    bool operator==(const QVTimelineOverlap& other) const = default;
};

/// Every keyframe time of an object, true where that keyframe is among the
/// ones being dragged.
using QVTimelineKeyframeMap = std::map<CMTime, bool>;

/// The kinds of bar a timeline row draws.
enum : std::uint8_t {
    /// The row's own object.
    kQVTimelineBarKindObject = 1,
    /// The header of a group row shown through its children.
    kQVTimelineBarKindGroup = 2,
    /// A child of the row's group.
    kQVTimelineBarKindChild = 4,
    /// The keyframe strip of an object or group.
    kQVTimelineBarKindKeyframes = 8,
};

/// Colour indices of bars: the word names the bar's images, and three of
/// them have colours (2 and 4 have neither).
enum : std::int32_t {
    kQVTimelineBarColorPurple = 0,
    kQVTimelineBarColorBlue = 1,
    kQVTimelineBarColorCyan = 2,
    kQVTimelineBarColorGreen = 3,
    kQVTimelineBarColorYellow = 4,
    kQVTimelineBarColorGrey = 5,
};
inline constexpr int kQVTimelineBarColorCount = 6;

/// The colour words of the indices, in index order: "Purple", "Blue",
/// "Cyan", "Green", "Yellow", "Grey".
QV_EXPORT extern const char* const kQVTimelineBarColorStrings[kQVTimelineBarColorCount];

/// One coloured time span of a timeline row: an object's bar, a group's
/// header, a child's stretch (merged with its neighbours), a keyframe strip,
/// a translucent ghost of a trimmed clip's media or the drop bar.
///
/// A bar owns its overlays and keyframe map; copying a bar copies them.
struct QV_EXPORT QVTimelineBar {
    QVTimelineBar() = default;
    QVTimelineBar(const QVTimelineBar& other);
    QVTimelineBar& operator=(const QVTimelineBar& other);
    QVTimelineBar(QVTimelineBar&&) noexcept = default;
    QVTimelineBar& operator=(QVTimelineBar&&) noexcept = default;
    ~QVTimelineBar() = default;

    /// The object shown (its object root's identifier); 0 for a merged bar
    /// and for the drop bar.
    std::uint32_t objectID = 0;
    /// The per-object segments of a merged bar; null until a merge.
    std::unique_ptr<std::vector<QVTimelineBarOverlay>> overlays;
    /// The object's name; none for keyframe, ghost and merged bars.
    std::optional<KWString> name;
    /// Keyframe bars only: every keyframe time, true where dragged.
    std::unique_ptr<QVTimelineKeyframeMap> keyframes;
    /// The span in scene time.
    KWTimeRange timeRange;
    /// The object's media span (its time offset and natural duration); zero
    /// for group, group-keyframe and drop bars.
    KWTimeRange mediaRange;
    /// Spans drawn as locked.
    std::vector<KWTimeRange> lockedRanges;
    std::int32_t colorIndex = 0;
    /// 1 for ordinary bars, 0.4 for ghost bars, 0.8 for the drop bar.
    float alpha = 1.0f;
    /// One of the kQVTimelineBarKind values.
    std::uint8_t kind = 0;
    bool selected : 1 = false;
    /// Spans the whole row width (keyframe bars; ghosts without a media limit).
    bool fullWidth : 1 = false;
    bool slipable : 1 = false;
    /// The object is an effect or a behaviour.
    bool effectOrBehavior : 1 = false;

    /// The colours of a colour index (callers pass the index modulo 6); none
    /// for 2, 4 and indices above 5.
    static std::optional<ui::Color> solidBarColor(int index);
    static std::optional<ui::Color> snapBarColor(int index);
    static std::optional<ui::Color> textBarColor(int index);
};

// ---- Merging --------------------------------------------------------------
// A range r ends at end(r) = start + duration; its last frame is end − fd.
// Two ranges touch when each starts no later than the other ends (both ends
// included).

/// Merges every child bar, in order, into `bars`, which stays sorted by
/// start: a child that ends before a bar's start plus one frame goes in
/// front of it; one that touches a bar it does not precede is folded into it,
/// and that bar then absorbs the following bars it has grown to touch. Each
/// fold adds the common span to `overlaps` when given. The children are
/// moved from `childBars`. `scene` (may be null) finds the objects whose time
/// extents seed the overlays.
QV_EXPORT void mergeBars(std::vector<QVTimelineBar>& bars, std::vector<QVTimelineOverlap>* overlaps,
                         std::vector<QVTimelineBar>& childBars, QVScene* scene, CMTime frameDuration);

/// Folds `src` into `dest`: the overlays of both (seeded from the objects'
/// time extents) lose their common span and are gathered in `dest`, whose
/// span becomes the union, whose name and object go, and which takes the
/// keyframes and locked spans of both (locked spans left disjoint). `dest`
/// keeps its kind and selection; it stays slipable only if both were and
/// becomes full width if either was. The common span goes into `overlaps`
/// (count 0) when given.
QV_EXPORT void mergeTheseBars(QVTimelineBar& dest, QVTimelineBar& src, std::vector<QVTimelineOverlap>* overlaps,
                              QVScene* scene, CMTime frameDuration);

/// Cuts the span `hole` out of the overlays: overlays inside it go, those
/// it covers at one end are shortened, and one that holds it strictly
/// inside is split in two (the tail appended at the end).
QV_EXPORT void makeAHoleIn(std::vector<QVTimelineBarOverlay>& overlays, const KWTimeRange& hole,
                           CMTime frameDuration);

/// Inserts a region into a list sorted by start and disjoint: a region that
/// touches others is united with them. Counts are left as they are.
QV_EXPORT void insertOverlap(std::vector<QVTimelineOverlap>& overlaps, const QVTimelineOverlap& overlap,
                             CMTime frameDuration);

/// Adds the common span of every touching pair (one bar of each list) to
/// `overlaps`; bars that only meet add an empty span.
QV_EXPORT void checkBarsForOverlaps(const std::vector<QVTimelineBar>& first, const std::vector<QVTimelineBar>& second,
                                    std::vector<QVTimelineOverlap>& overlaps, CMTime frameDuration);

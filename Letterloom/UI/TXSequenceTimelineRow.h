#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <ui/Geometry.h>

#include <cstdint>
#include <optional>

/// The region a sequence behaviour's bar marks in the timeline: the frames
/// [start, start + count) of a behaviour `duration` frames long, on a bar
/// rectangle. x0 = floor(start / duration × w + x + 0.5 + 1e-7), x1 likewise
/// with start + count. Nothing for a duration that is not positive and
/// finite (a behaviour of no length has no region to mark).
struct TXUI_EXPORT TXSequenceTimelineRow {
    static constexpr const char* kRegionImageName = "M_Timeline_TextSequenceRegion";
    static std::optional<ui::Rect> sequenceRegion(std::int64_t start, std::int64_t count, double duration,
                                                  const ui::Rect& barRect);
};

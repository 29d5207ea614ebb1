#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <ui/Geometry.h>

#include <cstdint>
#include <functional>
#include <optional>

class QVCanvasModule;
class QVObjectManipulator;
class QVTimelineRow;

namespace ui {
class Painter;
}

/// The region a sequence behaviour's bar marks in the timeline: the frames
/// [start, start + count) of a behaviour `duration` frames long, on a bar
/// rectangle. x0 = floor(start / duration × w + x + 0.5 + 1e-7), x1 likewise
/// with start + count. Nothing for a duration that is not positive and
/// finite (a behaviour of no length has no region to mark).
struct TXUI_EXPORT TXSequenceTimelineRow {
    static constexpr const char* kRegionImageName = "M_Timeline_TextSequenceRegion";
    static std::optional<ui::Rect> sequenceRegion(std::int64_t start, std::int64_t count, double duration,
                                                  const ui::Rect& barRect);

    /// The rectangle drawn on object's bar, or nothing: only for a sequence
    /// behaviour while its onscreen control is shown in the canvas of its
    /// document's window.
    static std::optional<ui::Rect> regionForSequencedObject(QVObjectManipulator* object, const ui::Rect& barRect);
    /// Draws the region image into that rectangle (the timeline rows' hook).
    static void drawKeyframesForSequencedObject(QVTimelineRow& row, ui::Painter& painter, QVObjectManipulator* object,
                                                const ui::Rect& barRect);
    /// Whether the canvas's active view shows a sequence onscreen control:
    /// the control answers through the test it installs (none: never).
    using ControlTest = std::function<bool(QVCanvasModule& canvas)>;
    static void setSequenceControlTest(ControlTest test);
    static bool isSequenceControlShown(QVCanvasModule& canvas);
    /// Makes the timeline rows draw the region.
    static void install();
};

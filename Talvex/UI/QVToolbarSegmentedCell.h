#pragma once

#include <Talvex/UI/QVInspectorSegmentedCell.h>

#include <widgetry/WGSegmentedControl.h>

/// The segments of the window tool bar's segmented controls: each is wider
/// than the control's own width for it so that the outer ones have room for
/// the rounded ends: +3 for an only segment, +4 for the first, +1 for a
/// middle one and +3 for the last (the inspector's tab bar widens its
/// segments by the same rule).
class QVToolbarSegmentedCell {
public:
    static double widthForSegment(const WGSegmentedControl& control, int index)
    {
        return QVInspectorSegmentedCell::widthForSegment(control.segment(index).width, index, control.segmentCount());
    }
};

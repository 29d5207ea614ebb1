/*
 * Sets the vertical orientation once, in the base constructor, for both split views.
 */
#include <Talvex/UI/QVTimingVerticalSplitView.h>

QVTimingVerticalSplitView::QVTimingVerticalSplitView(const ui::Rect& frame) : QVSplitView(frame) { setVertical(true); }

QVTimingVerticalSplitView::~QVTimingVerticalSplitView() = default;

// The module pointer stays null until setTimelineController is called.
QVTimelineVerticalSplitView::QVTimelineVerticalSplitView(const ui::Rect& frame) : QVTimingVerticalSplitView(frame) {}

QVTimelineVerticalSplitView::~QVTimelineVerticalSplitView() = default;

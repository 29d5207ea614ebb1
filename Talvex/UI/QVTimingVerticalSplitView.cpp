#include <Talvex/UI/QVTimingVerticalSplitView.h>

QVTimingVerticalSplitView::QVTimingVerticalSplitView(const ui::Rect& frame) : QVSplitView(frame) {}

QVTimingVerticalSplitView::~QVTimingVerticalSplitView() = default;

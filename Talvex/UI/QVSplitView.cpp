/*
 * Makes a vertical split, whose panes sit side by side.
 */
#include <Talvex/UI/QVSplitView.h>

QVSplitView::QVSplitView(const ui::Rect& frame) : WGSplitView(frame, true) { setDividerStyle(2); }

QVSplitView::~QVSplitView() = default;

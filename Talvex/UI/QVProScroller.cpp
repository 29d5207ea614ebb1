/*
 * Adds no behaviour to WGScroller here; the frame is passed on.
 */
#include <Talvex/UI/QVProScroller.h>

QVProScroller::QVProScroller(const ui::Rect& frame) : WGScroller(frame) {}

QVProScroller::~QVProScroller() = default;

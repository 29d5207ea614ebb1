#pragma once

#include <Talvex/UI/QVSplitView.h>

/// The timeline's split between its layer lists (subview 0) and its
/// timelines (subview 1).
class QV_EXPORT QVTimingVerticalSplitView : public QVSplitView {
public:
    explicit QVTimingVerticalSplitView(const ui::Rect& frame = ui::Rect());
    ~QVTimingVerticalSplitView() override;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>
#include <widgetry/WGSplitView.h>

/// The split of the timing area between the layer column (subview 0) and
/// the time area (subview 1): side by side, with a thin divider.
class QV_EXPORT QVSplitView : public WGSplitView {
public:
    explicit QVSplitView(const ui::Rect& frame = ui::Rect());
    ~QVSplitView() override;
    /// The timing area's dividers are drawn black.
    ui::Color dividerColor() const override { return ui::SystemColor::blackColor(); }
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGSegmentedControl.h>

/// The inspector's segmented control: its segments share its width, the
/// widths kept until the segment count or a label changes.
class QV_EXPORT QVInspectorSegmentedControl : public WGSegmentedControl {
public:
    using WGSegmentedControl::WGSegmentedControl;

    void setSegmentCount(int count) override;
    /// Sets the label and lays the segments out again.
    void setLabelForSegment(const std::string& label, int index);
    /// Whether the widths were worked out since the last change.
    bool hasCachedWidths() const { return _widthsValid; }
    /// Works the widths out when they are not kept (laying out, drawing).
    void updateSegmentWidths();

    void frameDidChange(const ui::Rect& old) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    bool _widthsValid = false;
};

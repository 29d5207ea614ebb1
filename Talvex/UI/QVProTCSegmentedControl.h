#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGSegmentedControl.h>

/// The segmented control of the transport controls: a double click opens
/// the keyframe recording options instead of acting on a segment.
class QV_EXPORT QVProTCSegmentedControl : public WGSegmentedControl {
public:
    using WGSegmentedControl::WGSegmentedControl;
    void mouseDown(const ui::Event& e) override;
};

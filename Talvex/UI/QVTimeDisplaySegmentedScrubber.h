#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGSegmentedControl.h>

/// The toolbar's time display: the kit's scrubbing time field with the
/// time display's own cell.
class QV_EXPORT QVTimeDisplaySegmentedScrubber : public WGSegmentedScrubber {
public:
    using WGSegmentedScrubber::WGSegmentedScrubber;

protected:
    std::shared_ptr<WGSegmentedCell> makeCell() const override;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGSegmentedControl.h>

/// The cell of the toolbar's time display: the kit's scrubber cell (no
/// square bezel; the value in the thin monospaced-digit system font of 22
/// points).
class QV_EXPORT QVTimeDisplaySegmentedScrubberCell : public WGSegmentedScrubberCell {
public:
    std::shared_ptr<WGCell> copy() const override
    {
        return std::make_shared<QVTimeDisplaySegmentedScrubberCell>(*this);
    }
};

/*
 * Overrides the cell factory so that the scrubber is built around the time display's own cell
 * type.
 */
#include <Talvex/UI/QVTimeDisplaySegmentedScrubber.h>

#include <Talvex/UI/QVTimeDisplaySegmentedScrubberCell.h>

std::shared_ptr<WGSegmentedCell> QVTimeDisplaySegmentedScrubber::makeCell() const
{
    return std::make_shared<QVTimeDisplaySegmentedScrubberCell>();
}

#include <Talvex/UI/QVTimeDisplaySegmentedScrubberCell.h>

#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <cstdint>

/// What a layers or media list answers the thumbnail renderers of its rows.
class QV_EXPORT QVListController {
public:
    virtual ~QVListController();
    /// The thumbnail's edge in pixels (56 points at the list's backing
    /// scale).
    virtual double imageSize() const = 0;
    /// The colour space of the window of the list's view.
    virtual KWColorSpaceHandle viewColorSpace() const = 0;
    /// Redraws the preview of the row whose node has that object ID;
    /// nothing when no row has it. Main thread.
    virtual void imageReady(std::uint32_t objectID) = 0;
};

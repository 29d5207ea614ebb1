#pragma once

#include <Talvex/TalvexExport.h>

class QVImageElement;

/// Optical-flow retiming of image elements.
class QV_EXPORT QVOpticalFlow {
public:
    /// The background analysis that builds an element's optical-flow cache.
    class QV_EXPORT Analyzer {
    public:
        /// Cancels the element's running analysis when there is one;
        /// otherwise nothing.
        static void cancel(QVImageElement* element);
    };
};

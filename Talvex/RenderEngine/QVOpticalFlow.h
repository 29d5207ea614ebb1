#pragma once

#include <Talvex/TalvexExport.h>

class QVImageElement;

/// Optical-flow retiming of image elements.
class QV_EXPORT QVOpticalFlow {
public:
    /// The background analysis that builds an element's optical-flow cache.
    class QV_EXPORT Analyzer {
    public:
        /// How an analysis starts; the retiming engine installs it.
        using Starter = void (*)(QVImageElement* element);

        /// Cancels the element's running analysis when there is one;
        /// otherwise nothing.
        static void cancel(QVImageElement* element);
        /// Starts a new analysis of the element's media (its media or
        /// timing changed, so the cache no longer fits). Nothing while no
        /// starter is installed.
        static void analyze(QVImageElement* element);
        /// Installs the starter (null: none). Main thread.
        static void setStarter(Starter starter);
    };
};

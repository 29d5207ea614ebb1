#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>

class QVImageElement;

namespace QVOpticalFlow {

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
    /// The analysis is asked to compute `field` of the element's media
    /// next (a render found it missing). Nothing while none runs.
    static void setInterestingField(QVImageElement* element, std::uint32_t field);
    /// The number of fields asked for so far (tests).
    static std::uint64_t getInterestingFieldCount();
};

} // namespace QVOpticalFlow

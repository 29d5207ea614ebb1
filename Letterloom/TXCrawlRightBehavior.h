#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXCrawlBehavior.h>

/// Crawls a text layer to the right: X Offset plus the distance travelled.
class TX_EXPORT TXCrawlRightBehavior : public TXCrawlBehavior {
public:
    static const KWUUID kFactoryID;

    TXCrawlRightBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXCrawlRightBehavior(const TXCrawlRightBehavior& source, std::uint32_t copyFlags);
    ~TXCrawlRightBehavior() override;
    /// The base's assignment (either direction is accepted).
    TXCrawlRightBehavior& operator=(const QVBehavior& other) override;

    /// X Offset at `time` plus the distance travelled.
    double getXOffset(const CMTime& time) override;
};

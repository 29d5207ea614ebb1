#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXCrawlBehavior.h>

/// Crawls a text layer to the left: X Offset minus the distance travelled.
class TX_EXPORT TXCrawlLeftBehavior : public TXCrawlBehavior {
public:
    static const KWUUID kFactoryID;

    TXCrawlLeftBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXCrawlLeftBehavior(const TXCrawlLeftBehavior& source, std::uint32_t copyFlags);
    ~TXCrawlLeftBehavior() override;
    /// The base's assignment (either direction is accepted).
    TXCrawlLeftBehavior& operator=(const QVBehavior& other) override;

    /// X Offset at `time` minus the distance travelled.
    double getXOffset(const CMTime& time) override;
};

#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTravelTextBehavior.h>

#include <cmtime/CMTime.h>

#include <cstdint>

/// Moves a text layer sideways at a constant rate, as a news ticker does,
/// without keyframes: its node (TXCrawlCurveNode) adds the distance
/// travelled (TXTravelTextBehavior) to the X channel of the layer's position.
///
/// TXCrawlRightBehavior adds the distance to X Offset, TXCrawlLeftBehavior subtracts it.
class TX_EXPORT TXCrawlBehavior : public TXTravelTextBehavior {
public:
    TXCrawlBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The channels copied; no layer until the copy is added to one.
    TXCrawlBehavior(const TXCrawlBehavior& source, std::uint32_t copyFlags);
    ~TXCrawlBehavior() override;
    /// std::bad_cast unless `other` is a crawl behaviour (either
    /// direction). Takes over the layer pointer and assigns the channels.
    TXCrawlBehavior& operator=(const QVBehavior& other) override;

    /// The distance travelled at the channel-local time (0 while the
    /// behaviour is not active).
    virtual double getXOffset(const CMTime& time);

protected:
    QVBehaviorCurveNode* makeTravelNode(QVChannel* channel) override;
};

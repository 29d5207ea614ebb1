#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTravelTextBehavior.h>

#include <cmtime/CMTime.h>

#include <cstdint>

/// Moves a text layer up or down at a constant rate, as credits do, without
/// keyframes: its node (TXScrollCurveNode) adds the distance travelled
/// (TXTravelTextBehavior) to the Y channel of the layer's position.
///
/// TXScrollUpBehavior adds the distance to Y Offset, TXScrollDownBehavior subtracts it.
class TX_EXPORT TXScrollBehavior : public TXTravelTextBehavior {
public:
    TXScrollBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The channels copied; no layer until the copy is added to one.
    TXScrollBehavior(const TXScrollBehavior& source, std::uint32_t copyFlags);
    ~TXScrollBehavior() override;
    /// std::bad_cast unless `other` is a scroll behaviour (either
    /// direction). Takes over the layer pointer and assigns the channels.
    TXScrollBehavior& operator=(const QVBehavior& other) override;

    /// The distance travelled at the channel-local time (0 while the
    /// behaviour is not active).
    virtual double getYOffset(const CMTime& time);
    /// The Rate, Y Offset and End Offset channels.
    virtual QVChannelDouble* getRateChan();
    virtual QVChannelDouble* getOffsetChan();
    virtual QVChannelDouble* getEndOffsetChan();

protected:
    QVBehaviorCurveNode* makeTravelNode(QVChannel* channel) override;
};

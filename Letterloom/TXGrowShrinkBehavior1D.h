#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextBehavior.h>

#include <cmtime/CMTime.h>

#include <cstdint>

/// The abstract base of the text behaviours that grow or shrink one value
/// of a text layer through TXGrowShrinkCurveNode1D: the node adds the
/// behaviour's getMultiplier at each evaluation time to the channel's value.
class TX_EXPORT TXGrowShrinkBehavior1D : public TXTextBehavior {
public:
    TXGrowShrinkBehavior1D(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXGrowShrinkBehavior1D(const TXGrowShrinkBehavior1D& source, std::uint32_t copyFlags);
    ~TXGrowShrinkBehavior1D() override;
    TXGrowShrinkBehavior1D& operator=(const QVBehavior& other) override;

    /// The amount added to the channel at the channel-local time; 0 while
    /// the behaviour is not active. Any thread.
    virtual double getMultiplier(const CMTime& time) = 0;
};

#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

/// From the start of the extent its parameter holds the value it had at that
/// start, up to the extent's last frame. A time-remapping node: the chain
/// reads its input at getNeededTime sample by sample; the batch form (with
/// its reduced needed range) serves direct callers.
class BH_EXPORT QVStopBehavior : public QVSingleChannelBehavior {
public:
    QVStopBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVStopBehavior(const QVStopBehavior& source, std::uint32_t copyFlags);
    ~QVStopBehavior() override;

    QVStopBehavior& operator=(const QVBehavior& other) override;
    CMTime getNeededTime(const CMTime& t) override;
    bool isRemappingTime() override;
    using QVSingleChannelBehavior::solveNode;
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;

private:
    /// Active at scene time g and after the extent's start: the hold.
    bool holdsAt(const CMTime& g) const;
    /// The input at the extent's start, through the chain before this
    /// behaviour's node on the channel with number index (unattached, the
    /// input sample of the request nearest the start).
    double heldInput(unsigned index, const QVCurveNodeParam& param) const;
};

#pragma once

#include "QVGenericStabilizeBehavior.h"

/// Unstabilize: gives another layer the motion a Stabilize removed (the
/// corrective transform subtracted), every setting, tracker and analysis
/// taken from that Stabilize, its source. Its own parameters and trackers
/// stay hidden; attached, it looks for a Stabilize on the layers after its
/// own. Without a source every value passes through.
class BH_EXPORT QVUnstabilizeBehavior : public QVGenericStabilizeBehavior {
public:
    QVUnstabilizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVUnstabilizeBehavior(const QVUnstabilizeBehavior& other, std::uint32_t copyFlags);
    ~QVUnstabilizeBehavior() override;

    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;
    void didAddToNode(QVSceneNode* node) override;
    double solveNode(QVChannel* channel, const CMTime& t, double first, double value) override;
    using QVGenericStabilizeBehavior::solveNode;
    void updateTrackerFlags() override;
    void notify(unsigned int flags) override;
    bool shouldInvert() override;
    bool useOwnSettings() override;

    bool findValidTrackerSource();

private:
    void lockSettings();
};

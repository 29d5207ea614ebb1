#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

/// Inside the extent its parameter's incoming animation plays backwards: the
/// first frame shows the input of the last and the last that of the first.
/// A time-remapping node: the chain reads its input at getNeededTime.
class BH_EXPORT QVReverseBehavior : public QVSingleChannelBehavior {
public:
    QVReverseBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVReverseBehavior(const QVReverseBehavior& source, std::uint32_t copyFlags);
    ~QVReverseBehavior() override;

    QVReverseBehavior& operator=(const QVBehavior& other) override;
    CMTime getNeededTime(const CMTime& t) override;
    bool isRemappingTime() override;
};

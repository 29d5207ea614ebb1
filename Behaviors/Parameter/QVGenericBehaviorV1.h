#pragma once

#include "QVGenericBehaviorV2.h"

/// The first Custom behaviour of saved documents: only enumerations are
/// replaced; colour members add to the colour like any other parameter.
class BH_EXPORT QVGenericBehaviorV1 : public QVGenericBehaviorV2 {
public:
    using QVGenericBehaviorV2::QVGenericBehaviorV2;
    /// A copy of any Custom behaviour (this class or another of the family).
    QVGenericBehaviorV1(const QVGenericBehavior& source, std::uint32_t copyFlags);
    ~QVGenericBehaviorV1() override;

    bool shouldReplaceValueForChan(QVChannelBase* target) override;
};

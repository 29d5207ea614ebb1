#pragma once

#include "QVGenericBehavior.h"

/// The Custom behaviour as documents of an earlier release saved it: while
/// loading, a compound channel found for a reference is accepted for any
/// compound parameter, whatever its type.
class BH_EXPORT QVGenericBehaviorV2 : public QVGenericBehavior {
public:
    using QVGenericBehavior::QVGenericBehavior;
    /// A copy of any Custom behaviour (this class or another of the family).
    QVGenericBehaviorV2(const QVGenericBehavior& source, std::uint32_t copyFlags);
    ~QVGenericBehaviorV2() override;

    bool areChannelsCompatible(QVChannelBase* added, QVChannelBase* found) override;
};

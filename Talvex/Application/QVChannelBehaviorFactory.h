#pragma once

#include <Talvex/Application/QVBehaviorFactory.h>

/// Factories of single-channel behaviours: any scene node; refuses channels
/// that keep behaviours off (flag 0x100).
class QV_EXPORT QVChannelBehaviorFactory : public QVBehaviorFactory {
public:
    QVChannelBehaviorFactory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelBehaviorFactory() override;

    bool canApplyToChannel(QVChannelBase* channel) const override;
};

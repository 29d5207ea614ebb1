/*
 * Loosens channel matching during loading only, as a fallback after the base test.
 */
#include "QVGenericBehaviorV2.h"

#include <paramlink/QVChannelBase.h>

QVGenericBehaviorV2::QVGenericBehaviorV2(const QVGenericBehavior& source, std::uint32_t copyFlags)
    : QVGenericBehavior(source, copyFlags)
{
}

QVGenericBehaviorV2::~QVGenericBehaviorV2() = default;

bool QVGenericBehaviorV2::areChannelsCompatible(QVChannelBase* added, QVChannelBase* found)
{
    if (QVGenericBehavior::areChannelsCompatible(added, found))
        return true;
    // Both pointers are tested before use, so a null channel never matches here.
    return isLoading() && added && found && added->isCompoundChannel() && found->isCompoundChannel();
}

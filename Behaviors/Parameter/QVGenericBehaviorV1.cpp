/*
 * Narrows replacement to enumeration targets, while channel matching stays as inherited.
 */
#include "QVGenericBehaviorV1.h"

#include <paramlink/QVChannelEnum.h>

QVGenericBehaviorV1::QVGenericBehaviorV1(const QVGenericBehavior& source, std::uint32_t copyFlags)
    : QVGenericBehaviorV2(source, copyFlags)
{
}

QVGenericBehaviorV1::~QVGenericBehaviorV1() = default;

bool QVGenericBehaviorV1::shouldReplaceValueForChan(QVChannelBase* target)
{
    // A null target fails the cast and gives false.
    return dynamic_cast<QVChannelEnum*>(target) != nullptr;
}

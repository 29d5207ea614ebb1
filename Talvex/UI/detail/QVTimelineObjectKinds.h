#pragma once

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Effects/QVEffect.h>

/// Effects and behaviours: the objects the timeline draws as bars of their
/// owner's row and whose keyframes follow their owner's edits.
inline bool qvIsEffectOrBehavior(const QVObjectManipulator* object)
{
    return dynamic_cast<const QVEffect*>(object) != nullptr || dynamic_cast<const QVBehavior*>(object) != nullptr;
}

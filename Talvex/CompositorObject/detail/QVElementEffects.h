#pragma once

// What an element asks of its effects, through the effect's own operations
// where its class has them and the effect base's answers otherwise.

#include <Talvex/Effects/QVEffect.h>

#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWPtr.h>

#include <cmtime/CMTime.h>

class QVRenderParams;

/// Whether the effect's on-screen bounds are drawn (true for the base).
template <class Effect = QVEffect>
bool qvEffectDrawsBounds(Effect* effect)
{
    if constexpr (requires { effect->shouldDrawOSCBounds(); })
        return effect->shouldDrawOSCBounds();
    else
        return true;
}

/// The blend options the effect supplies for a render (none for the base).
template <class Effect = QVEffect>
KWPtr<KWBlendOptions> qvEffectBlendOptions(Effect* effect, const QVRenderParams& params)
{
    if constexpr (requires { effect->getBlendOptions(params); })
        return effect->getBlendOptions(params);
    else
        return KWPtr<KWBlendOptions>();
}

/// Whether the effect may be applied to a group's members one by one at the
/// time; an effect that cannot say so is taken as one that may not.
template <class Effect = QVEffect>
bool qvEffectCanBeAppliedToChildren(Effect* effect, const CMTime& time)
{
    if constexpr (requires { effect->canBeAppliedToChildren(time); })
        return effect->canBeAppliedToChildren(time);
    else
        return false;
}

// What an element asks of its group and of behaviours, likewise.

#include <Talvex/Behaviors/QVBehavior.h>

#include <vector>

class QVChannelBase;
class QVGroup;

/// Whether the group lights its members from outside (a group that cannot
/// say so does not).
template <class Group = QVGroup>
bool qvGroupLightsInside(Group* group)
{
    if constexpr (requires { group->isValidToLightInside(); })
        return group->isValidToLightInside();
    else
        return false;
}

/// The behaviours acting on a channel, recursing (none while behaviours
/// cannot tell).
template <class Behavior = QVBehavior>
std::vector<Behavior*> qvBehaviorsAffectingChannel(QVChannelBase* channel)
{
    if constexpr (requires { Behavior::GetBehaviorsAffectingChannel(channel, true); }) {
        std::vector<Behavior*> out;
        for (auto* behavior : Behavior::GetBehaviorsAffectingChannel(channel, true))
            out.push_back(behavior);
        return out;
    } else {
        return {};
    }
}

/// The channel a behaviour drives, or null.
template <class Behavior = QVBehavior>
const QVChannelBase* qvBehaviorTarget(Behavior* behavior)
{
    if constexpr (requires { behavior->getChanBase(); })
        return behavior->getChanBase();
    else
        return nullptr;
}

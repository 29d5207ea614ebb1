#pragma once

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>

#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelSeed.h>

#include <cmath>

// What the two vortex behaviours share: their three channels, the
// inspector's visibility rule and the orbit speed.

inline void BHMakeVortexChannels(QVBehavior& b, std::uint32_t poleID, std::uint32_t seedID, std::uint32_t directionID,
                                 QVChannelEnum*& pole, QVChannelSeed*& seed, QVChannelEnum*& direction)
{
    QVChannelFolder* root = b.getRootChannel();
    pole = new QVChannelEnum(1, QVLocalizedString("Vortex Behavior Pole Axis Enum"),
                             QVLocalizedString("Vortex Behavior Pole Axis"), root, poleID, 0);
    seed = new QVChannelSeed(QVLocalizedString("Vortex Behavior Seed"), root, seedID, 0);
    seed->setDefaultValue(double(b.getInstanceID()));
    seed->reset();
    seed->resetFlag(kQVChannelFlagInHUD);
    seed->saveStateAsDefault();
    direction = new QVChannelEnum(0, QVLocalizedString("Vortex Behavior Direction Enum"),
                                  QVLocalizedString("Vortex Behavior Direction"), root, directionID, 0);
}

/// The pole axis is offered only when some behaviour shown has all three
/// axes on, the seed only when one of those also picks planes at random.
template <class Vortex>
void BHUpdateVortexHiddenFlags(QVBehaviorPtrList& behaviors)
{
    bool allThree = false;
    bool randomPole = false;
    for (QVBehavior* b : behaviors)
        if (auto* v = dynamic_cast<Vortex*>(b)) {
            bool x = false, y = false, z = false;
            v->getActiveAxesChannel()->getValue(kCMTimeZero, x, y, z);
            if (x && y && z) {
                allThree = true;
                if (v->getPoleAxisChannel()->getValueAsInt(kCMTimeZero) == 3)
                    randomPole = true;
            }
        }
    for (QVBehavior* b : behaviors)
        if (auto* v = dynamic_cast<Vortex*>(b)) {
            if (!allThree) {
                v->getPoleAxisChannel()->setFlag(kQVChannelFlagHiddenForNow, true);
                v->getPoleAxisChannel()->enable(false, true);
                v->getSeedChannel()->setFlag(kQVChannelFlagHiddenForNow, true);
                continue;
            }
            v->getPoleAxisChannel()->resetFlag(kQVChannelFlagHiddenForNow, true);
            v->getPoleAxisChannel()->enable(true, true);
            if (randomPole)
                v->getSeedChannel()->resetFlag(kQVChannelFlagHiddenForNow, true);
            else
                v->getSeedChannel()->setFlag(kQVChannelFlagHiddenForNow, true);
        }
}

/// The start velocity change: u · √(L · |F|), added for a direction other
/// than 0, subtracted for 0.
inline void BHAddOrbitVelocity(KWVector3<double>& velocity, const KWVector3<double>& u, double length,
                               const KWVector3<double>& force, bool add)
{
    const double speed = std::sqrt(length * std::sqrt(force.x * force.x + force.y * force.y + force.z * force.z));
    const double sign = add ? 1.0 : -1.0;
    velocity.x += sign * u.x * speed;
    velocity.y += sign * u.y * speed;
    velocity.z += sign * u.z * speed;
}

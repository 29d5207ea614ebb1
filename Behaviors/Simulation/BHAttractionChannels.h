#pragma once

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>

// The channels the attraction families share (strength, attenuation type
// and attenuation, cutoff, drag, active axes), made and changed alike in
// both families; only their IDs differ.

struct BHAttractionIDs {
    std::uint32_t strength, attenuation, cutoff, drag, attenuationType, activeAxes;
};

inline void BHMakeAttractionChannels(QVChannelFolder* root, const BHAttractionIDs& ids, QVChannelDouble*& strength,
                              QVChannelEnum*& attenuationType, QVChannelDouble*& attenuation, QVChannelDouble*& cutoff,
                              QVChannelDouble*& drag, QVChannelBool3D*& activeAxes)
{
    strength = new QVChannelDouble(300.0, QVLocalizedString("Attract Behavior Strength"), root, ids.strength, 0);
    strength->setScale(0.1);
    strength->setSliderMin(0.0);
    strength->setSliderMax(1000.0);
    attenuationType = new QVChannelEnum(0, QVLocalizedString("Attract Behavior Attenuation Type Enum"),
                                        QVLocalizedString("Attract Behavior Attenuation Type"), root,
                                        ids.attenuationType, 0);
    attenuation = new QVChannelDouble(1.0, QVLocalizedString("Attract Behavior Attenuation"), root, ids.attenuation, 0);
    attenuation->setMin(1.0);
    cutoff = new QVChannelDouble(1000.0, QVLocalizedString("Attract Behavior Cutoff"), root, ids.cutoff, 0);
    cutoff->setMin(0.0);
    cutoff->setSliderMax(4000.0);
    drag = new QVChannelDouble(0.0, QVLocalizedString("Attract Behavior Drag"), root, ids.drag, 0);
    drag->setMin(0.0);
    drag->setSliderMax(5.0);
    activeAxes = new QVChannelBool3D(true, true, false, QVLocalizedString("Attract Behavior Active Axes"), root,
                                     ids.activeAxes, 0);
}

/// Drift: strength shown ×0.1 on a 0–100 slider, default 30; drag 4.5;
/// attenuation type, attenuation and cutoff out of the heads-up display.
inline void BHMakeDrift(QVChannelDouble* strength, QVChannelEnum* attenuationType, QVChannelDouble* attenuation,
                        QVChannelDouble* cutoff, QVChannelDouble* drag)
{
    strength->setScale(0.1);
    strength->setSliderMin(0.0);
    strength->setSliderMax(100.0);
    strength->setDefaultValue(30.0);
    strength->reset();
    drag->setDefaultValue(4.5);
    drag->reset();
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(attenuationType), static_cast<QVChannelBase*>(attenuation),
                             static_cast<QVChannelBase*>(cutoff)}) {
        c->resetFlag(kQVChannelFlagInHUD);
        c->saveStateAsDefault();
    }
}

/// Repel: display scale and slider bounds negated, default the negated
/// value at time zero (the channel reset to it); cutoff default 100, the
/// channel not reset.
inline void BHMakeRepel(QVChannelDouble* strength, QVChannelDouble* cutoff)
{
    strength->setScale(-strength->getDisplayScale());
    const double low = strength->getSliderMin();
    const double high = strength->getSliderMax();
    strength->setSliderMin(-low);
    strength->setSliderMax(-high);
    strength->setDefaultValue(-strength->getValueAsDouble(kCMTimeZero));
    strength->reset();
    cutoff->setDefaultValue(100.0);
}

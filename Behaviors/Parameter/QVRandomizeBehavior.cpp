/*
 * Adjusts the settings channels the Wriggle constructor has already made and inherits all solving
 * unchanged.
 */
#include "QVRandomizeBehavior.h"

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>

QVRandomizeBehavior::QVRandomizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVWriggleBehavior(factory, name, objectID)
{
    getPhaseChannel()->setFlag(kQVChannelFlagHidden);
    getPhaseChannel()->saveStateAsDefault();
    // The default changes first, so that reset takes the value to 10 and not back to the base
    // constructor's 100.
    getOffsetChannel()->setDefaultValue(10);
    getOffsetChannel()->reset();
    getFrequencyChannel()->setDefaultValue(10);
    getFrequencyChannel()->reset();
    getFrequencyChannel()->setSliderMax(20);
}

QVRandomizeBehavior::QVRandomizeBehavior(const QVRandomizeBehavior& source, std::uint32_t copyFlags)
    : QVWriggleBehavior(source, copyFlags)
{
}

QVRandomizeBehavior::~QVRandomizeBehavior() = default;

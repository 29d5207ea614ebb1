/*
 * Supplies the shared default behaviour of the substance and Fresnel interfaces, built on the
 * channel accessors that the layers implement.
 */
#include <Talvex/CompositorObject/QVMaterialFresnelIF.h>
#include <Talvex/CompositorObject/QVMaterialGenericSubstanceIF.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>

// A missing channel, or one that is not a QVChannel, counts as 0, the plain colour.
int QVMaterialGenericSubstanceIF::selection() const
{
    auto* channel = dynamic_cast<const QVChannel*>(selectionChannel());
    return channel ? channel->getValueAsInt(kCMTimeZero) : 0;
}

// Callers should initialise `color` first, since it may be left untouched; a null `color` is
// accepted.
void QVMaterialGenericSubstanceIF::getColor(const CMTime& time, KWColor* color) const
{
    if (auto* channel = dynamic_cast<const QVChannelColorNoAlpha*>(colorChannel()); channel && color)
        *color = channel->getColor(time);
}

// Calls the virtual selection(), so a layer overriding that changes this answer too.
int QVMaterialGenericSubstanceIF::flatSelection() const { return selection(); }

void QVMaterialGenericSubstanceIF::flatColor(const CMTime& time, KWColor* color) const { getColor(time, color); }

QVChannelBase* QVMaterialGenericSubstanceIF::getSequenceColorChannelIF() const { return nullptr; }

QVChannelBase* QVMaterialGenericSubstanceIF::getSequenceOpacityChannelIF() const { return nullptr; }

QVChannelBase* QVMaterialFresnelIF::getSequenceColorChannelIF() const { return nullptr; }

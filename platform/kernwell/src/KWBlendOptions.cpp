/*
 * Ties a blend mode to a payload whose concrete type is recovered by a cast.
 */
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWLightWrapOptions.h>

KWBlendOptions::KWBlendOptions(const KWPtr<KWLightWrapOptions>& lightWrap)
    : mode(kKWBlendModeLightWrap), payload(lightWrap)
{
}

KWBlendOptions::~KWBlendOptions() = default;

// Null when the payload is of another type.
const KWLightWrapOptions* KWBlendOptions::lightWrapOptions() const
{
    return dynamic_cast<const KWLightWrapOptions*>(payload.get());
}

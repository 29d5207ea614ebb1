/*
 * Bundles a blend mode with three plain float settings in one KWShared object, whose fields stay
 * writable after construction.
 */
#pragma once

#include <kernwell/KWBlend.h>
#include <kernwell/KWShared.h>
#include <kernwell/KernwellExport.h>

/// Light-wrap settings carried by blend options of mode 35.
class KW_EXPORT KWLightWrapOptions : public KWShared {
public:
    KWLightWrapOptions() = default;
    // Stores the arguments unclamped and unchecked, so an opacity of 2.0 stays 2.0.
    KWLightWrapOptions(KWBlendMode mode_, float amount_, float intensity_, float opacity_)
        : mode(mode_), amount(amount_), intensity(intensity_), opacity(opacity_) {}
    ~KWLightWrapOptions() override;

    KWBlendMode mode = kKWBlendModeNormal;
    float amount = 0.0f;
    float intensity = 1.0f;
    float opacity = 1.0f;
};

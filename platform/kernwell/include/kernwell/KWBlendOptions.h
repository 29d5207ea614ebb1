#pragma once

#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>

class KWLightWrapOptions;

/// Blend options handed to the renderer with a blend mode: the mode and an
/// optional payload (light-wrap settings for mode 35). Shared, immutable once
/// handed over.
class KW_EXPORT KWBlendOptions : public KWShared {
public:
    KWBlendOptions() = default;
    explicit KWBlendOptions(std::int32_t mode_) : mode(mode_) {}
    /// Options of mode 35 carrying light-wrap settings.
    explicit KWBlendOptions(const KWPtr<KWLightWrapOptions>& lightWrap);
    ~KWBlendOptions() override;

    /// The light-wrap settings, or null when the payload carries none.
    const KWLightWrapOptions* lightWrapOptions() const;

    std::int32_t mode = 0;
    KWPtr<KWShared> payload;
};

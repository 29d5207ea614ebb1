#pragma once

#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>

/// Blend options handed to the renderer with a blend mode: the mode and an
/// optional payload (light-wrap settings for mode 35). Shared, immutable once
/// handed over.
class KW_EXPORT KWBlendOptions : public KWShared {
public:
    KWBlendOptions() = default;
    explicit KWBlendOptions(std::int32_t mode_) : mode(mode_) {}
    ~KWBlendOptions() override;

    std::int32_t mode = 0;
    KWPtr<KWShared> payload;
};

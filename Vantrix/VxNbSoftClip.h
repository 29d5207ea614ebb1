#pragma once

#include <Vantrix/VxNbSoftClipShader.h>

/// The fade node of the soft clip filter.
class VX_EXPORT VxNbSoftClip : public VxNbSoftClipShader {
public:
    VxNbSoftClip();
    ~VxNbSoftClip() override;
};

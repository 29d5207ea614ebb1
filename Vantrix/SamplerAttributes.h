#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWHash128.h>

#include <cstdint>

class KWHashWriteStream;

/// How the layer code samples one texture of a material: placement,
/// wrapping, bump interpretation and filtering flags.
struct VX_EXPORT SamplerAttributes {
    bool used = false;
    bool triplanar = false;
    bool rotateSideTexture = false;
    bool invert = false;
    Tintwork::WrapMode wrapMode = Tintwork::WrapNone;
    std::int32_t bumpKind = 0;
    bool bumpIsHeight = true;
    bool mipmap = true;
    std::int32_t placementBasis = 0;
    bool gradient = false;
    bool checkTransparency = true;
    bool lastFlag = false;

    /// The hash of what writeHash writes.
    KWHash128 getHash() const;
    /// The fields written one by one in record order.
    void writeHash(KWHashWriteStream& out) const;
};

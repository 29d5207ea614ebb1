/*
 * Feeds the sampling fields to a hash stream, either the caller's or a fresh one in getHash. The
 * write order is part of the result.
 */
#include <Vantrix/SamplerAttributes.h>

#include <kernwell/KWHashWriteStream.h>

KWHash128 SamplerAttributes::getHash() const
{
    KWHashWriteStream out;
    writeHash(out);
    return out.getHash();
}

void SamplerAttributes::writeHash(KWHashWriteStream& out) const
{
    out.writeValue(used);
    out.writeValue(triplanar);
    out.writeValue(rotateSideTexture);
    out.writeValue(invert);
    // The cast fixes the written width whatever the enum's underlying type.
    out.writeValue(static_cast<std::int32_t>(wrapMode));
    out.writeValue(bumpKind);
    out.writeValue(bumpIsHeight);
    out.writeValue(mipmap);
    out.writeValue(placementBasis);
    out.writeValue(gradient);
    out.writeValue(checkTransparency);
    out.writeValue(lastFlag);
}

#pragma once

#include <Vantrix/SimpleTextureImpl.h>

/// The grain angles of an anisotropic highlight, read from one image file
/// as one half-float channel without colour conversion. Angles must not be
/// blended across texels, so the texture is sampled nearest on every level.
class VX_EXPORT SpecularAngleTextureImpl : public SimpleTextureImpl {
public:
    explicit SpecularAngleTextureImpl(const KWURL& file);
    ~SpecularAngleTextureImpl() override;

protected:
    /// Nearest; nearest level, nearest texel.
    int magnificationFilter() const override;
    int minificationFilter() const override;
};

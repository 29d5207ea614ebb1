#pragma once

#include <Vantrix/VxRendererBase.h>

class VxLightSet;

/// The layer renderer: an image source that draws its scene's layers. Until
/// the layer renderer proper is built it renders a transparent image; it
/// already carries its light set and its equirectangular output settings.
class VX_EXPORT VxRenderer : public VxRendererBase {
public:
    VxRenderer();
    VxRenderer(const VxRenderer& other);
    ~VxRenderer() override;

    KWPtr<VxImageSource> clone() const override;
    /// An empty node (a transparent image).
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;

    /// The renderer's own lights (replaced whole by the equirectangular group).
    VxLightSet& getLightSet();
    const VxLightSet& getLightSet() const;
    void setLightSet(const VxLightSet& lights);

    /// Switches to equirectangular output of width × height.
    void applyRenderToEquirect(int width, int height);
    bool isRenderingToEquirect() const { return renderToEquirect; }
    int getEquirectWidth() const { return equirectWidth; }
    int getEquirectHeight() const { return equirectHeight; }

private:
    VxLightSet* lightSet = nullptr; // owned
    bool renderToEquirect = false;
    int32_t equirectWidth = 0;
    int32_t equirectHeight = 0;
};

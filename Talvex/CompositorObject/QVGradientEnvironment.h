#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>

#include <paramlink/QVChannelGradientPositioned.h>

#include <cstdint>

/// An environment map drawn as a colour gradient around the viewer. Its
/// picture has no pixel size: the generator's size channels are hidden.
class QV_EXPORT QVGradientEnvironment : public QVImageEnvironment {
public:
    /// ID of the gradient channel in the generator folder.
    static constexpr std::uint32_t kGradientID = 310;

    QVGradientEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGradientEnvironment(const QVGradientEnvironment& source, std::uint32_t copyFlags);
    ~QVGradientEnvironment() override;

    /// The element's assignment only.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// The environment's placing; a new environment (neither read from a
    /// file nor copied from a placed one) then gets its default vector,
    /// from (0°, 10°) to (0°, −10°).
    void didAddToScene(QVScene* scene) override;
    /// A gradient sphere around the viewer coloured by a 512-entry lookup
    /// row of the gradient in the working colour space; the points are
    /// angles in degrees (radial: centre the start point, radius the end
    /// point's X).
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;
    /// Never clipped by depth.
    bool shouldDepthClip() override;
    using QVImageEnvironment::doesTransformFromLocalToScreenSpace;
    virtual bool doesTransformFromLocalToScreenSpace();

    /// False: the library shows the plain name "Gradient Environment".
    static bool isLocalized();

    QVChannelGradientPositioned& getGradientChannel() { return _gradient; }

private:
    QVChannelGradientPositioned _gradient;
};

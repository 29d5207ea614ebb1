#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>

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
    /// Never clipped by depth.
    virtual bool shouldDepthClip();
    virtual bool doesTransformFromLocalToScreenSpace();

    /// False: the library shows the plain name "Gradient Environment".
    static bool isLocalized();
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>

#include <cstdint>

/// The sequence folder of a specular layer. Channels, all hidden, in order:
/// 1 "Material Specular Intensity" (QVChannelPercent).
/// 2 "Material Specular Shininess" (QVChannelPercent).
/// 3 "Material Specular Metallic" (QVChannelPercent).
/// 4 "Material Specular Environment Intensity" (QVChannelDouble).
/// 5 "Material Specular Environment Shininess" (QVChannelDouble).
class QV_EXPORT QVMaterialSpecularLayerSequenceFolder : public QVMaterialLayerSequenceFolder {
public:
    enum : std::uint32_t {
        kIntensityID = 1,
        kShininessID = 2,
        kMetallicID = 3,
        kEnvironmentIntensityID = 4,
        kEnvironmentShininessID = 5,
    };

    /// With the factory, name, parent folder (may be null), ID and flags; the channels, then their
    /// initial state.
    QVMaterialSpecularLayerSequenceFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
        std::uint64_t flags);
    /// No parent folder, flags 0; `flags` is accepted and not used.
    QVMaterialSpecularLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags = 0);
    /// With this class's factory (made on first use).
    QVMaterialSpecularLayerSequenceFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other`'s folder and channels, which keep their values, flags and enabled states;
    /// appended to `parent` unless it is null.
    QVMaterialSpecularLayerSequenceFolder(const QVMaterialSpecularLayerSequenceFolder& other, QVChannelFolder* parent);
    ~QVMaterialSpecularLayerSequenceFolder() override;


    QVChannelPercent& intensityChannel() { return _intensity; }
    const QVChannelPercent& intensityChannel() const { return _intensity; }
    QVChannelPercent& shininessChannel() { return _shininess; }
    const QVChannelPercent& shininessChannel() const { return _shininess; }
    QVChannelPercent& metallicChannel() { return _metallic; }
    const QVChannelPercent& metallicChannel() const { return _metallic; }
    QVChannelDouble& environmentIntensityChannel() { return _environmentIntensity; }
    const QVChannelDouble& environmentIntensityChannel() const { return _environmentIntensity; }
    QVChannelDouble& environmentShininessChannel() { return _environmentShininess; }
    const QVChannelDouble& environmentShininessChannel() const { return _environmentShininess; }

private:
    void init();

    QVChannelPercent _intensity;
    QVChannelPercent _shininess;
    QVChannelPercent _metallic;
    QVChannelDouble _environmentIntensity;
    QVChannelDouble _environmentShininess;
};

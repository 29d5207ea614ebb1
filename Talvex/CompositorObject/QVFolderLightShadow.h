#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <cstdint>

/// A light's shadow settings: opacity, softness, uniform softness and
/// colour. The folder's enabled state is the light's shadow switch; a new
/// folder is disabled.
class QV_EXPORT QVFolderLightShadow : public QVChannelFolder {
public:
    enum ChildID : std::uint32_t { kOpacityID = 1, kSoftnessID = 2, kUniformSoftnessID = 3, kColorID = 5 };

    QVFolderLightShadow(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags, bool unused = false);
    /// With the class's factory.
    QVFolderLightShadow(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent, flags 0 (the factory's create operations).
    QVFolderLightShadow(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVFolderLightShadow(const QVFolderLightShadow& other, QVChannelFolder* parent);
    ~QVFolderLightShadow() override;

    /// Whether shadows are on; the time is not used.
    bool hasShadows(const CMTime& time) const;
    /// Switches shadows on or off.
    void hasShadows(const CMTime& time, bool on);

    QVChannelPercent& opacity() { return _opacity; }
    const QVChannelPercent& opacity() const { return _opacity; }
    QVChannelDouble& softness() { return _softness; }
    const QVChannelDouble& softness() const { return _softness; }
    QVChannelBool& uniformSoftness() { return _uniformSoftness; }
    const QVChannelBool& uniformSoftness() const { return _uniformSoftness; }
    QVChannelColorNoAlpha& color() { return _color; }
    const QVChannelColorNoAlpha& color() const { return _color; }

    /// Ranges, fold flags, disabling and default saving.
    void initChannels();
    double update(double value) { return value; }

private:
    QVChannelPercent _opacity;
    QVChannelDouble _softness;
    QVChannelBool _uniformSoftness;
    QVChannelColorNoAlpha _color;
};

#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVFolderLightVolumeClipPlane.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <cstdint>

/// The options of a volumetric light: intensity mode, density, start and end
/// with their softness, point size and halo, volume only, and a clip plane.
/// A new folder is disabled, and that state is its default.
class QV_EXPORT QVFolderLightVolume : public QVChannelFolder {
public:
    enum ChildID : std::uint32_t {
        kDensityID = 1, kStartID = 2, kStartSoftID = 3, kEndID = 4, kEndSoftID = 5, kOnlyID = 6,
        kPointSizeID = 7, kPointHaloID = 8, kIntensityModeID = 9, kClipPlaneID = 10, kIntensityID = 11,
    };

    QVFolderLightVolume(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags, bool unused = false);
    QVFolderLightVolume(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVFolderLightVolume(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVFolderLightVolume(const QVFolderLightVolume& other, QVChannelFolder* parent);
    ~QVFolderLightVolume() override;

    QVChannelBase* clone() const override;

    /// Assigns the folder and every channel; nothing for self-assignment.
    QVFolderLightVolume& operator=(const QVFolderLightVolume& other);
    double update(double value) { return value; }
    /// Limits, the intensity's keyframing, fold flags, disabling and default
    /// saving.
    void initChannels();

    QVChannelEnum& intensityMode() { return _intensityMode; }
    QVChannelDouble& intensity() { return _intensity; }
    QVChannelDouble& density() { return _density; }
    QVChannelDouble& start() { return _start; }
    QVChannelPercent& startSoft() { return _startSoft; }
    QVChannelDouble& end() { return _end; }
    QVChannelPercent& endSoft() { return _endSoft; }
    QVChannelDouble& pointSize() { return _pointSize; }
    QVChannelDouble& pointHalo() { return _pointHalo; }
    QVChannelBool& only() { return _only; }
    QVFolderLightVolumeClipPlane& clipPlane() { return _clipPlane; }

private:
    QVChannelEnum _intensityMode;
    QVChannelDouble _intensity;
    QVChannelDouble _density;
    QVChannelDouble _start;
    QVChannelPercent _startSoft;
    QVChannelDouble _end;
    QVChannelPercent _endSoft;
    QVChannelDouble _pointSize;
    QVChannelDouble _pointHalo;
    QVChannelBool _only;
    QVFolderLightVolumeClipPlane _clipPlane;
};

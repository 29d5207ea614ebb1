#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

/// The rig widget of kind 4 that the project node owns: its value is the
/// project's display aspect ratio and its snapshots the ratios a template
/// keeps settings for. Setting the ratio makes the snapshot at that ratio
/// active; between and beyond stored ratios the rigged channels follow the
/// linear blend.
///
/// Its value channel, the snapshots folder and the active snapshot are made
/// with its first snapshot or ratio, so that a project that never used the
/// widget keeps the body it had.
class QV_EXPORT QVRigWidgetAspectRatio : public QVRigWidget {
public:
    QVRigWidgetAspectRatio(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRigWidgetAspectRatio(const QVRigWidgetAspectRatio& source, std::uint32_t copyFlags);
    ~QVRigWidgetAspectRatio() override;

    /// One made through the factory registry, or null.
    static QVRigWidgetAspectRatio* create(const KWString& name, std::uint32_t objectID);
    /// The name of a ratio: 4:3, 3:2, 16:9 or 1.8:1 within 0.01 (in that
    /// order), else the custom format with the ratio.
    static KWString GetNameForAspectRatio(double ratio);

    /// The widget's value becomes `ratio` and the snapshot at that ratio
    /// (within 1e-7) becomes active, or none; with `keepEdits` the rigged
    /// channels' present states are first saved into the snapshot that was
    /// active. True.
    virtual bool setTargetDisplayAspectRatio(double ratio, bool keepEdits);

    /// Makes the value channel, the snapshots folder and the active snapshot
    /// for the file's values to be read into, when the widget has none yet.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Lets go of the channels parseBegin made when the file held none of
    /// them; names each snapshot from its position; then the widget's
    /// parseEnd.
    bool parseEnd(KWSerializerReadStream& stream) override;
    void didFinishLoadingIntoPlexaEffect() override;

protected:
    void makeSnapshotChannels() override;
};

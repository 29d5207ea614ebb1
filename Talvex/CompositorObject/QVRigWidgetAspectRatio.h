#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

/// The rig widget that switches a project's aspect ratio.
class QV_EXPORT QVRigWidgetAspectRatio : public QVRigWidget {
public:
    QVRigWidgetAspectRatio(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRigWidgetAspectRatio(const QVRigWidgetAspectRatio& source, std::uint32_t copyFlags);
    ~QVRigWidgetAspectRatio() override;

    /// Switches the project to the display aspect ratio; true (the switch is
    /// taken).
    virtual bool setTargetDisplayAspectRatio(double ratio, bool fromRig);
};

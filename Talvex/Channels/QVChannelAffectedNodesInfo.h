#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelInfo.h>

#include <kernwell/KWSingleton.h>

/// The display record shared by every affected-objects channel: slider 0 to 4,
/// steps 1 and 1, display scale 1, no unit. Made once, by the first
/// affected-objects channel built, and kept until the process ends.
class QV_EXPORT QVChannelAffectedNodesInfo : public QVChannelInfo, public KWSingleton {
public:
    QVChannelAffectedNodesInfo();
    ~QVChannelAffectedNodesInfo() override;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelImpl.h>

#include <kernwell/KWSingleton.h>

/// The implementation record shared by every affected-objects channel: an
/// enumeration curve (default 0) with the values 0, 0 and true. Made once, by
/// the first affected-objects channel built, and kept until the process ends.
class QV_EXPORT QVChannelAffectedNodesImpl : public QVChannelImpl, public KWSingleton {
public:
    QVChannelAffectedNodesImpl();
    ~QVChannelAffectedNodesImpl() override;
};

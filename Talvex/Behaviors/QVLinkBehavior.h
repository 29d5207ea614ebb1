#pragma once

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

/// Makes one channel follow a channel of another (or the same) object.
class QV_EXPORT QVLinkBehavior : public QVSingleChannelBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVLinkBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVLinkBehavior(const QVLinkBehavior& source, std::uint32_t copyFlags);
    ~QVLinkBehavior() override;
};

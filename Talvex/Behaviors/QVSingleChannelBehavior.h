#pragma once

#include <Talvex/Behaviors/QVChannelBehavior.h>

/// The base of parameter behaviours that drive one channel.
class QV_EXPORT QVSingleChannelBehavior : public QVChannelBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVSingleChannelBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVSingleChannelBehavior(const QVSingleChannelBehavior& source, std::uint32_t copyFlags);
    ~QVSingleChannelBehavior() override;
};

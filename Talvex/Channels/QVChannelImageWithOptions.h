#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

/// An image well: a compound channel that takes its pixels from another object of
/// the project, with the options that choose the frame shown.
class QV_EXPORT QVChannelImageWithOptions : public QVCompoundChannel {
public:
    /// No parent folder, flags 0.
    QVChannelImageWithOptions(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelImageWithOptions(const QVChannelImageWithOptions& other, QVChannelFolder* parent);
    ~QVChannelImageWithOptions() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

/// The compound font channel (family and typeface).
class QV_EXPORT QVChannelFontBase : public QVCompoundChannel {
public:
    /// No parent folder, flags 0.
    QVChannelFontBase(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelFontBase(const QVChannelFontBase& other, QVChannelFolder* parent);
    ~QVChannelFontBase() override;
};

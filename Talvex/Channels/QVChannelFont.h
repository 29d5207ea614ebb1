#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelFontBase.h>

#include <cstdint>

/// The core framework's font channel (the font-menu parameters of effect
/// plug-ins), bound to the core catalogue QVFontManager and made with the
/// default system font ("Helvetica") selected. Its parameter row is
/// "QVFontController". A clone is a QVChannelFontBase, whose hooks are this
/// channel's.
class QV_EXPORT QVChannelFont : public QVChannelFontBase {
public:
    QVChannelFont(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                  std::uint64_t flags);
    /// With the factory singleton.
    QVChannelFont(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0.
    QVChannelFont(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelFont(const QVChannelFont& other, QVChannelFolder* parent);
    ~QVChannelFont() override;
};

#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelFontBase.h>

#include <cstdint>

/// The font channel of text objects and font pickers.
class QV_EXPORT QVChannelFont : public QVChannelFontBase {
public:
    /// No parent folder, flags 0.
    QVChannelFont(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelFont(const QVChannelFont& other, QVChannelFolder* parent);
    ~QVChannelFont() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};

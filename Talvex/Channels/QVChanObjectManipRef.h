#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannel.h>

#include <cstdint>

/// A reference to another object of the project (scene node, behaviour, effect...):
/// the channel's value is the object ID of the target, 0 for none.
class QV_EXPORT QVChanObjectManipRef : public QVChannel {
public:
    /// No parent folder, flags 0.
    QVChanObjectManipRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChanObjectManipRef(const QVChanObjectManipRef& other, QVChannelFolder* parent);
    ~QVChanObjectManipRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};

#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class QVShape;

/// The outline channel of a shape: holds the shape's vertices and their
/// animation, and knows the shape it belongs to (not owned; none for a channel
/// that stands alone).
class QV_EXPORT QVChannelShape : public QVCompoundChannel {
public:
    /// No parent folder, flags 0, no shape.
    QVChannelShape(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null, belonging to
    /// `owner` (none when null).
    QVChannelShape(const QVChannelShape& other, QVChannelFolder* parent, QVShape* owner);
    ~QVChannelShape() override;

    /// A copy of the same class without parent folder and without shape.
    QVChannelBase* clone() const override;

    /// The shape the channel belongs to, or null.
    QVShape* getShape() const { return _shape; }

private:
    QVShape* _shape = nullptr;
};

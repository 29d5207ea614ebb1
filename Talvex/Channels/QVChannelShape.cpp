/*
 * Constructs and copies a channel that refers to a shape without owning it; the owner is passed
 * explicitly, never taken from the copied channel.
 */
#include <Talvex/Channels/QVChannelShape.h>

QVChannelShape::QVChannelShape(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id)
{
}

QVChannelShape::QVChannelShape(const QVChannelShape& other, QVChannelFolder* parent, QVShape* owner)
    : QVCompoundChannel(other, parent), _shape(owner)
{
}

QVChannelShape::~QVChannelShape() = default;

QVChannelBase* QVChannelShape::clone() const
{
    return new QVChannelShape(*this, nullptr, nullptr);
}

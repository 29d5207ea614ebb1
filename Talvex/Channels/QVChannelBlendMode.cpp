#include <Talvex/Channels/QVChannelBlendMode.h>

QVChannelBlendMode::QVChannelBlendMode(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelEnum(factory, name, id)
{
}

QVChannelBlendMode::QVChannelBlendMode(const QVChannelBlendMode& other, QVChannelFolder* parent)
    : QVChannelEnum(other, parent)
{
}

QVChannelBlendMode::~QVChannelBlendMode() = default;

QVChannelBase* QVChannelBlendMode::clone() const
{
    return new QVChannelBlendMode(*this, nullptr);
}

#include <Talvex/Channels/QVChannelImageWithOptions.h>

QVChannelImageWithOptions::QVChannelImageWithOptions(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id)
{
}

QVChannelImageWithOptions::QVChannelImageWithOptions(const QVChannelImageWithOptions& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent)
{
}

QVChannelImageWithOptions::~QVChannelImageWithOptions() = default;

QVChannelBase* QVChannelImageWithOptions::clone() const
{
    return new QVChannelImageWithOptions(*this, nullptr);
}

#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>

QVChannelImageForImageWithOptions::QVChannelImageForImageWithOptions(QVFactory* factory, const KWString& name,
                                                                     std::uint32_t id)
    : QVChannelMoveableImage(factory, name, id)
{
}

QVChannelImageForImageWithOptions::QVChannelImageForImageWithOptions(const QVChannelImageForImageWithOptions& other,
                                                                     QVChannelFolder* parent)
    : QVChannelMoveableImage(other, parent)
{
}

QVChannelImageForImageWithOptions::~QVChannelImageForImageWithOptions() = default;

QVChannelBase* QVChannelImageForImageWithOptions::clone() const
{
    return new QVChannelImageForImageWithOptions(*this, nullptr);
}

#include <Talvex/Channels/QVChannelMoveableImage.h>

QVChannelMoveableImage::QVChannelMoveableImage(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanElementOrFootageRef(factory, name, id)
{
}

QVChannelMoveableImage::QVChannelMoveableImage(const QVChannelMoveableImage& other, QVChannelFolder* parent)
    : QVChanElementOrFootageRef(other, parent)
{
}

QVChannelMoveableImage::~QVChannelMoveableImage() = default;

QVChannelBase* QVChannelMoveableImage::clone() const
{
    return new QVChannelMoveableImage(*this, nullptr);
}

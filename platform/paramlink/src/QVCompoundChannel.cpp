#include <paramlink/QVCompoundChannel.h>

QVCompoundChannel::QVCompoundChannel(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                     std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags)
{
}

QVCompoundChannel::QVCompoundChannel(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, nullptr, id, 0)
{
}

QVCompoundChannel::QVCompoundChannel(const QVCompoundChannel& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent, false)
{
}

QVCompoundChannel::~QVCompoundChannel() = default;

bool QVCompoundChannel::isCompoundChannel() const { return true; }

const char* QVCompoundChannel::getObjCWrapperName() const { return "CHCompoundChannel"; }

bool QVCompoundChannel::setKeypointInterpolation(const CMTime& /*t*/, std::uint32_t /*code*/) { return false; }

void QVCompoundChannel::setCurveInterpolation(std::uint32_t /*code*/) {}

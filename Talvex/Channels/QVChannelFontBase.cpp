#include <Talvex/Channels/QVChannelFontBase.h>

QVChannelFontBase::QVChannelFontBase(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVCompoundChannel(factory, name, id)
{
}

QVChannelFontBase::QVChannelFontBase(const QVChannelFontBase& other, QVChannelFolder* parent)
    : QVCompoundChannel(other, parent)
{
}

QVChannelFontBase::~QVChannelFontBase() = default;

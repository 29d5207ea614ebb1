#include <Talvex/Channels/QVChannelFont.h>

QVChannelFont::QVChannelFont(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFontBase(factory, name, id)
{
}

QVChannelFont::QVChannelFont(const QVChannelFont& other, QVChannelFolder* parent) : QVChannelFontBase(other, parent) {}

QVChannelFont::~QVChannelFont() = default;

QVChannelBase* QVChannelFont::clone() const
{
    return new QVChannelFont(*this, nullptr);
}

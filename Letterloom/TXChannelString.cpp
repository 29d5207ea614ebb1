#include <Letterloom/TXChannelString.h>

#include <Letterloom/TXTextInput.h>

#include <Talvex/Application/QVObjectManipulator.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelFactory.h>

// The factory's identity; the flags word 1 marks the kind hidden.
const KWUUID TXChannelString::kFactoryID{0x8E1E9511u, 0x1E3E4363u, 0xA6CB8180u, 0x67CBDA45u};
const KWUUID TXChannelString::kFactoryParentID{0x82CF97A6u, 0x410949F4u, 0xBAE16835u, 0x480A7E9Eu};

QVChannelFactory* getTXChannelString_Factory()
{
    return QVChannelFactoryFor<TXChannelString>::getInstance();
}

TXChannelString::TXChannelString(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelText(getTXChannelString_Factory(), KWString(), name, parent, id, flags)
{
}

TXChannelString::TXChannelString(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelText(factory, name, id)
{
}

TXChannelString::TXChannelString(const TXChannelString& other, QVChannelFolder* parent) : QVChannelText(other, parent)
{
}

TXChannelString::~TXChannelString() = default;

QVChannelBase* TXChannelString::clone() const
{
    return new TXChannelString(*this, nullptr);
}

bool TXChannelString::readSignificantWhiteSpace()
{
    return true;
}

void TXChannelString::setString(const KWString& text, bool userEdit, bool throughOwner)
{
    if (!throughOwner) {
        QVChannelText::setString(KWString(text), userEdit, false);
        return;
    }
    if (auto* owner = dynamic_cast<TXTextInput*>(getObjectManipulator()))
        owner->setText(kCMTimeZero, text);
}

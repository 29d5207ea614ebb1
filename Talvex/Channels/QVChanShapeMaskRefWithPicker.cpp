#include <Talvex/Channels/QVChanShapeMaskRefWithPicker.h>

QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanShapeMaskRefWithPicker::QVChanShapeMaskRefWithPicker(const QVChanShapeMaskRefWithPicker& other,
                                                           QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(other, parent)
{
}

QVChanShapeMaskRefWithPicker::~QVChanShapeMaskRefWithPicker() = default;

void QVChanShapeMaskRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kRotoshapeFactoryID);
}

QVChannelBase* QVChanShapeMaskRefWithPicker::clone() const
{
    return new QVChanShapeMaskRefWithPicker(*this, nullptr);
}

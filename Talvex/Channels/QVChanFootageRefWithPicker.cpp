#include <Talvex/Channels/QVChanFootageRefWithPicker.h>

QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanFootageRefWithPicker::QVChanFootageRefWithPicker(const QVChanFootageRefWithPicker& other, QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(other, parent)
{
    acceptOwnTypes();
}

QVChanFootageRefWithPicker::~QVChanFootageRefWithPicker() = default;

void QVChanFootageRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kFootageFactoryID);
}

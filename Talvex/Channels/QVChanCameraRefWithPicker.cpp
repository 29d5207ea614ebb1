#include <Talvex/Channels/QVChanCameraRefWithPicker.h>

QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanCameraRefWithPicker::QVChanCameraRefWithPicker(const QVChanCameraRefWithPicker& other, QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(other, parent)
{
    acceptOwnTypes();
}

QVChanCameraRefWithPicker::~QVChanCameraRefWithPicker() = default;

void QVChanCameraRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kCameraFactoryID);
}

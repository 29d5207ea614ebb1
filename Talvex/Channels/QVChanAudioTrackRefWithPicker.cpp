#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>

QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanAudioTrackRefWithPicker::QVChanAudioTrackRefWithPicker(const QVChanAudioTrackRefWithPicker& other,
                                                             QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(other, parent)
{
    acceptOwnTypes();
}

QVChanAudioTrackRefWithPicker::~QVChanAudioTrackRefWithPicker() = default;

void QVChanAudioTrackRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kAudioMasterTrackFactoryID);
    addAcceptedFactoryUUID(kAudioTrackFactoryID);
}

#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>

QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanSceneNodeRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanRotoshapeRefWithPicker::QVChanRotoshapeRefWithPicker(const QVChanRotoshapeRefWithPicker& other,
                                                           QVChannelFolder* parent)
    : QVChanSceneNodeRefWithPicker(other, parent)
{
    acceptOwnTypes();
}

QVChanRotoshapeRefWithPicker::~QVChanRotoshapeRefWithPicker() = default;

void QVChanRotoshapeRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kRotoshapeFactoryID);
}

#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>

QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectRefWithPicker(factory, name, id)
{
}

QVChanSceneNodeRefWithPicker::QVChanSceneNodeRefWithPicker(const QVChanSceneNodeRefWithPicker& other,
                                                           QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(other, parent)
{
}

QVChanSceneNodeRefWithPicker::~QVChanSceneNodeRefWithPicker() = default;

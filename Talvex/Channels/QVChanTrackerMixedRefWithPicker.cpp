#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>

QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(QVFactory* factory, const KWString& name,
                                                                 std::uint32_t id)
    : QVChanObjectRefWithPicker(factory, name, id)
{
    acceptOwnTypes();
}

QVChanTrackerMixedRefWithPicker::QVChanTrackerMixedRefWithPicker(const QVChanTrackerMixedRefWithPicker& other,
                                                                 QVChannelFolder* parent)
    : QVChanObjectRefWithPicker(other, parent)
{
    acceptOwnTypes();
}

QVChanTrackerMixedRefWithPicker::~QVChanTrackerMixedRefWithPicker() = default;

void QVChanTrackerMixedRefWithPicker::acceptOwnTypes()
{
    addAcceptedFactoryUUID(kElementFactoryID);
}

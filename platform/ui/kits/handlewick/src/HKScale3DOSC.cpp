#include <handlewick/HKScale3DOSC.h>

HKScale3DOSC::HKScale3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : HKScale3D(host, view, object, channel)
{
}

HKScale3DOSC::~HKScale3DOSC() = default;

void HKScale3DOSC::setScale(const KWVector3<double>&) {}

void HKScale3DOSC::scaleBy(const KWVector3<double>& factors, const ui::Event&)
{
    if (!_scaling)
        return;
    const KWVector3<double>& s = _atPress.scale;
    setScale(KWVector3<double>(s.x * factors.x, s.y * factors.y, s.z * factors.z));
}

#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>

QVRigWidgetAspectRatio::QVRigWidgetAspectRatio(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRigWidget(factory, name, objectID)
{
}

QVRigWidgetAspectRatio::QVRigWidgetAspectRatio(const QVRigWidgetAspectRatio& source, std::uint32_t copyFlags)
    : QVRigWidget(source, copyFlags)
{
}

QVRigWidgetAspectRatio::~QVRigWidgetAspectRatio() = default;

bool QVRigWidgetAspectRatio::setTargetDisplayAspectRatio(double, bool) { return true; }

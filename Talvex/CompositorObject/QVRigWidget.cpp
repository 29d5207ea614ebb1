#include <Talvex/CompositorObject/QVRigWidget.h>

QVRigWidget::QVRigWidget(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVRigWidget::QVRigWidget(const QVRigWidget& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVRigWidget::~QVRigWidget() = default;

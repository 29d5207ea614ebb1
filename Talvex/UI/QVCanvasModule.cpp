#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVModuleFillView.h>

namespace {
constexpr std::uint32_t kCurrentTimeChanged = 2;
}

QVCanvasModule::QVCanvasModule() : QVProViewModule("QVCanvas", "Canvas") {}

QVCanvasModule::~QVCanvasModule() = default;

ui::Color QVCanvasModule::qvCanvasBackgroundColor()
{
    return ContextSpecificAdditions::qvCanvasBackgroundColor();
}

void QVCanvasModule::setCurrentTime(const CMTime& time)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    scene->setCurrentTime(time);
    document->postNotification(kCurrentTimeChanged);
}

std::shared_ptr<ui::View> QVCanvasModule::makeView()
{
    return std::make_shared<QVModuleFillView>(qvCanvasBackgroundColor());
}

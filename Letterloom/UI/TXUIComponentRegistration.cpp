#include <Letterloom/UI/TXUIComponentRegistration.h>

#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/TXFontController.h>
#include <Letterloom/UI/TXLayoutMethodController.h>
#include <Letterloom/UI/TXKerningController.h>
#include <Letterloom/UI/TXAlignmentController.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/TXTextStyle.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVUIComponents.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>

#include <memory>

const KWUUID kTXTextInspectorComponentID{0x7E3A51C2u, 0x4B1D4C07u, 0x9F2E6A18u, 0x3D5B7C91u};

namespace {

/// The text inspector as the object tab of text layers.
class TextInspectorTab final : public QVObjectTabComponent {
public:
    TextInspectorTab() : QVObjectTabComponent(kTXTextInspectorComponentID, TXTextLayout::kFactoryID) {}
    std::unique_ptr<QVUIObject> create(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate) override
    {
        return QVTextInspectorController::initWithSceneNodes(nodes, delegate);
    }
};

} // namespace

void TXRegisterTextInspectorComponents(QVUIComponents& registry)
{
    TXFontController::registerControllerClasses();
    if (!QVControllerClasses::hasClass("TXLayoutMethodController"))
        QVControllerClasses::registerClass(
            "TXLayoutMethodController", [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                if (!dynamic_cast<QVChannelEnum*>(channel))
                    return nullptr;
                auto* layer = dynamic_cast<TXTextLayout*>(channel->getObjectManipulator());
                return std::make_unique<TXLayoutMethodController>(channel, layer, context);
            });
    if (!QVControllerClasses::hasClass("TXKerningController"))
        QVControllerClasses::registerClass(
            "TXKerningController", [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                TXTextStyle* style = TXStyleOfChannel(channel);
                return std::make_unique<TXKerningController>(channel, style ? style->getTextLayer() : nullptr, context);
            });
    if (!QVControllerClasses::hasClass("TXAlignmentController"))
        QVControllerClasses::registerClass(
            "TXAlignmentController", [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                return std::make_unique<TXAlignmentController>(channel, context);
            });
    if (!registry.findByClassID<QVObjectTabComponent>(kTXTextInspectorComponentID))
        registry.addUIComponent(std::make_unique<TextInspectorTab>());
}

void TXRegisterTextInspectorComponents() { TXRegisterTextInspectorComponents(QVUIComponents::getInstance()); }

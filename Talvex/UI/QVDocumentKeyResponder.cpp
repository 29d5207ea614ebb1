#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Menu.h>

#include <algorithm>
#include <string>

const char* const QVDocumentKeyResponder::kCanvasCommands[] = {
    "setOverlayOption:",     "setOSCOption:",          "toggleSnapping:",      "toggleShowLighting:",
    "toggleShowShadows:",    "toggleShowReflection:",  "toggleShowMotionBlur:", "toggleShowDepthOfField:",
    "toggleShowFrameBlending:", "toggleShowRenderFields:", "toggleUseDropZones:", "compensateAspectRatio:",
};
const int QVDocumentKeyResponder::kCanvasCommandCount =
    static_cast<int>(sizeof(kCanvasCommands) / sizeof(kCanvasCommands[0]));

namespace {

void performOnCanvas(QVCanvasModule& canvas, const std::string& command, ui::MenuItem* item)
{
    using ItemAction = void (QVCanvasModule::*)(ui::MenuItem*);
    static const std::pair<const char*, ItemAction> actions[] = {
        {"setOverlayOption:", &QVCanvasModule::setOverlayOption},
        {"setOSCOption:", &QVCanvasModule::setOSCOption},
        {"toggleShowLighting:", &QVCanvasModule::toggleShowLighting},
        {"toggleShowShadows:", &QVCanvasModule::toggleShowShadows},
        {"toggleShowReflection:", &QVCanvasModule::toggleShowReflection},
        {"toggleShowMotionBlur:", &QVCanvasModule::toggleShowMotionBlur},
        {"toggleShowDepthOfField:", &QVCanvasModule::toggleShowDepthOfField},
        {"toggleShowFrameBlending:", &QVCanvasModule::toggleShowFrameBlending},
        {"toggleShowRenderFields:", &QVCanvasModule::toggleShowRenderFields},
        {"toggleUseDropZones:", &QVCanvasModule::toggleUseDropZones},
        {"compensateAspectRatio:", &QVCanvasModule::compensateAspectRatio},
    };
    if (command == "toggleSnapping:") {
        if (QVGLViewer* viewer = canvas.activeView())
            viewer->toggleSnapping();
        return;
    }
    for (const auto& [name, action] : actions)
        if (command == name) {
            // The canvas flips the item's own state for some of these: the
            // state is brought up to date first (a key equivalent sends an
            // item that may not have been shown), and a scratch item stands
            // in when the sender is none.
            ui::MenuItem scratch("", command);
            if (!item)
                item = &scratch;
            canvas.validateMenuItem(command, item);
            (canvas.*action)(item);
            return;
        }
}

} // namespace

namespace {

std::vector<QVPlugin*>& dkrTargets()
{
    static std::vector<QVPlugin*> targets;
    return targets;
}

} // namespace

void QVDocumentKeyResponder::addTarget(QVPlugin* target)
{
    std::vector<QVPlugin*>& targets = dkrTargets();
    if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
        targets.push_back(target);
}

void QVDocumentKeyResponder::removeTarget(QVPlugin* target)
{
    std::vector<QVPlugin*>& targets = dkrTargets();
    targets.erase(std::remove(targets.begin(), targets.end(), target), targets.end());
}

const std::vector<QVPlugin*>& QVDocumentKeyResponder::getTargets() { return dkrTargets(); }

QVDocumentKeyResponder::QVDocumentKeyResponder(QVProjectWindowController& controller)
    : _controller(controller), _targets(dkrTargets())
{
    for (int i = 0; i < kCanvasCommandCount; ++i) {
        const std::string command = kCanvasCommands[i];
        addCommand(
            command,
            [this, command](void* sender) {
                if (QVCanvasModule* module = canvas())
                    performOnCanvas(*module, command, static_cast<ui::MenuItem*>(sender));
            },
            [this, command](ui::MenuItem* item) {
                QVCanvasModule* module = canvas();
                if (!module || !module->activeView()) {
                    // Without an active viewer the options read as off.
                    if (item)
                        item->setState(ui::ControlState::off);
                    return false;
                }
                return module->validateMenuItem(command, item);
            });
    }
    addCommand("isolateObject:", [this](void* sender) { isolateObject(static_cast<QVSceneNode*>(sender)); });
    addCommand("isolateCurrentObject:", [this](void*) { isolateCurrentObject(); });
    addArrangeCommands();
}

QVDocumentKeyResponder::~QVDocumentKeyResponder() = default;

QVCanvasModule* QVDocumentKeyResponder::canvas() const { return _controller.mainCanvasModule(); }

void QVDocumentKeyResponder::isolateObject(QVSceneNode* node)
{
    if (QVCanvasModule* module = canvas())
        module->isolateObject(node);
}

void QVDocumentKeyResponder::isolateCurrentObject()
{
    QVCanvasModule* module = canvas();
    QVGLViewer* viewer = module ? module->activeView() : nullptr;
    if (viewer)
        viewer->isolateCurrentObject();
}

// The document key responder's window, list and view commands: the panes
// and tabs of the project window, the canvas zoom, and the time display's
// timecode or frames.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <runtime/NotificationCenter.h>
#include <ui/Menu.h>

#include <string>

void QVDocumentKeyResponder::addWindowCommands()
{
    // Tabs of the two containers; the item is checked while its tab shows.
    struct Tab {
        const char* action;
        bool layers; // the layer/audio container, else the library/inspector one
        std::size_t index;
        void (*show)(QVDocumentKeyResponder&);
    };
    static const Tab tabs[] = {
        {"showLayersTab:", true, 0,
         [](QVDocumentKeyResponder& r) {
             if (auto* c = r._controller.mainLayerAudioContainerModule())
                 c->toggleLayerListModule();
         }},
        {"showMediaTab:", true, 1,
         [](QVDocumentKeyResponder& r) {
             if (auto* c = r._controller.mainLayerAudioContainerModule())
                 c->showMediaListModule();
         }},
        {"showAudioTab:", true, 2,
         [](QVDocumentKeyResponder& r) {
             if (auto* c = r._controller.mainLayerAudioContainerModule())
                 c->showAudioListModule();
         }},
        {"showLibraryTab:", false, 0,
         [](QVDocumentKeyResponder& r) {
             if (auto* c = r._controller.mainLibraryInspectorContainerModule())
                 c->toggleLibraryModule();
         }},
        {"showInspectorTab:", false, 1,
         [](QVDocumentKeyResponder& r) {
             if (auto* c = r._controller.mainLibraryInspectorContainerModule())
                 c->toggleInspectorModule();
         }},
    };
    for (const Tab& tab : tabs) {
        const Tab t = tab;
        addCommand(
            t.action, [this, t](void*) { t.show(*this); },
            [this, t](ui::MenuItem* item) {
                QVProTabWrapperModule* container =
                    t.layers ? static_cast<QVProTabWrapperModule*>(_controller.mainLayerAudioContainerModule())
                             : static_cast<QVProTabWrapperModule*>(_controller.mainLibraryInspectorContainerModule());
                if (item && container)
                    item->setState(container->isSubmoduleVisibleAtIndex(t.index) ? ui::ControlState::on
                                                                                 : ui::ControlState::off);
                return true;
            });
    }
    using InspectorTab = void (QVInspectorModule::*)();
    static const std::pair<const char*, InspectorTab> inspectorTabs[] = {
        {"showPropertiesTab:", &QVInspectorModule::showPropertiesTab},
        {"showBehaviorsTab:", &QVInspectorModule::showBehaviorsTab},
        {"showEffectsTab:", &QVInspectorModule::showEffectsTab},
        {"showObjectTab:", &QVInspectorModule::showObjectTab},
        {"inspect:", &QVInspectorModule::switchToTabWithSelectedObjects},
    };
    for (const auto& [action, show] : inspectorTabs) {
        const InspectorTab tab = show;
        addCommand(action, [this, tab](void*) {
            if (auto* container = _controller.mainLibraryInspectorContainerModule())
                container->showInspectorModule();
            if (QVInspectorModule* inspector = _controller.mainInspectorModule())
                (inspector->*tab)();
        });
    }
    // The canvas zoom.
    addCommand("zoomInDoc:", [this](void*) {
        if (QVCanvasModule* module = canvas())
            module->zoomInKeepCentered();
    });
    addCommand("zoomOutDoc:", [this](void*) {
        if (QVCanvasModule* module = canvas())
            module->zoomOutKeepCentered();
    });
    addCommand("setDocZoomLevel:", [this](void* sender) {
        auto* item = static_cast<ui::MenuItem*>(sender);
        if (QVCanvasModule* module = canvas(); module && item)
            module->setZoom(item->tag() * 0.01, 0.0, 0.0);
    });
    addCommand("fitInWindow:", [this](void*) {
        if (QVCanvasModule* module = canvas())
            module->zoomToFitInWindow();
    });
    // The time display: timecode or frames, in every window.
    addCommand(
        "frameDisplayTimecode:",
        [](void*) {
            QVPreferenceManager::Instance()->setDisplayTimecode(true);
            refreshTimeDisplays();
        },
        [](ui::MenuItem* item) {
            if (item)
                item->setState(QVPreferenceManager::Instance()->getDisplayTimecode() ? ui::ControlState::on
                                                                                   : ui::ControlState::off);
            return true;
        });
    addCommand(
        "frameDisplayFrames:",
        [](void*) {
            QVPreferenceManager::Instance()->setDisplayTimecode(false);
            refreshTimeDisplays();
        },
        [](ui::MenuItem* item) {
            if (item)
                item->setState(QVPreferenceManager::Instance()->getDisplayTimecode() ? ui::ControlState::off
                                                                                   : ui::ControlState::on);
            return true;
        });
    // No headset output here: the toggle only tells the viewers, which find
    // none.
    addCommand("toggleHMDRendering:", [](void*) {
        static bool on = false;
        rt::NotificationCenter::defaultCenter().post("QVHMDRender::HMDRenderingToggle", &on);
    });
    addCommand("toggleVideoOutput:", [](void*) {});
    // The function strip along the window's bottom; the choice is kept for
    // the windows opened later.
    addCommand(
        "toggleFunctionStrip:",
        [this](void*) {
            const bool shown = !_controller.isFunctionStripShown();
            _controller.setFunctionStripShown(shown);
            QVPreferenceManager::Instance()->setBool(KWString(QVProjectWindowController::kShowFunctionStripDefault),
                                                     shown);
        },
        [this](ui::MenuItem* item) {
            if (item)
                item->setState(_controller.isFunctionStripShown() ? ui::ControlState::on : ui::ControlState::off);
            return true;
        });
}

void QVDocumentKeyResponder::refreshTimeDisplays()
{
    for (QVDocumentKeyResponder* responder : openResponders())
        if (QVToolbarModule* toolbar = responder->_controller.mainToolbarModule())
        {
            toolbar->setTimeScrubberMaxAndMin();
            toolbar->updateTimeDisplaySwitchMenu();
        }
}

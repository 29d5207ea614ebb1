// The document key responder's window, list and view commands: the panes
// and tabs of the project window, the canvas zoom, and the time display's
// timecode or frames.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVLayerListModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <runtime/NotificationCenter.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <algorithm>
#include <string>

// Both tables below drive loops that register one command a row, so a further tab of the same kind
// needs only a row. Containers and inspector are looked up when a command runs, not here, and each
// lookup is checked for null.
void QVDocumentKeyResponder::addTabCommands()
{
    // Tabs of the two containers; the item is checked while its tab shows.
    struct Tab {
        const char* action;
        bool layers; // the layer/audio container, else the library/inspector one
        // Handed to isSubmoduleVisibleAtIndex for the check mark, so it has to follow the
        // container's own tab order. layerListModule() and footageListModule() rely on the same
        // order, with 0 for layers and 1 for media.
        std::size_t index;
        // A plain function pointer, which only a lambda without captures converts to. That is why
        // the responder arrives as an argument instead of through a captured this.
        void (*show)(QVDocumentKeyResponder&);
    };
    // Built once and shared by the responders of all windows, so a row must not hold anything that
    // belongs to one window.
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
        // The closures take this copy of the row by value and so depend on nothing from the loop
        // once it has ended.
        const Tab t = tab;
        addCommand(
            t.action, [this, t](void*) { t.show(*this); },
            [this, t](ui::MenuItem* item) {
                // The two containers are different classes, and the conditional needs one type for
                // both arms, hence the casts to their common base. A null container stays null
                // through the cast and is caught below.
                QVProTabWrapperModule* container =
                    t.layers ? static_cast<QVProTabWrapperModule*>(_controller.mainLayerAudioContainerModule())
                             : static_cast<QVProTabWrapperModule*>(_controller.mainLibraryInspectorContainerModule());
                if (item && container)
                    item->setState(container->isSubmoduleVisibleAtIndex(t.index) ? ui::ControlState::on
                                                                                 : ui::ControlState::off);
                // The item stays enabled even when the container is missing; in that case its
                // state is left as it was and the command does nothing.
                return true;
            });
    }
    // The library is brought to the front before its category changes, so the favourites are
    // switched to in a tab that has been asked to show.
    addCommand("showLibraryFavoritesMenuCategory:", [this](void*) {
        if (auto* container = _controller.mainLibraryInspectorContainerModule()) {
            container->showLibraryModule();
            if (QVLibraryModule* library = container->libraryModule())
                library->switchToFavoritesMenuCategory();
        }
    });
    using InspectorTab = void (QVInspectorModule::*)();
    // Member function pointers are enough here, since these actions differ only in the inspector
    // method they end in.
    static const std::pair<const char*, InspectorTab> inspectorTabs[] = {
        {"showPropertiesTab:", &QVInspectorModule::showPropertiesTab},
        {"showBehaviorsTab:", &QVInspectorModule::showBehaviorsTab},
        {"showEffectsTab:", &QVInspectorModule::showEffectsTab},
        {"showObjectTab:", &QVInspectorModule::showObjectTab},
        {"inspect:", &QVInspectorModule::switchToTabWithSelectedObjects},
    };
    for (const auto& [action, show] : inspectorTabs) {
        // A structured binding cannot be captured by a lambda before C++20, so the pointer goes
        // into an ordinary variable first.
        const InspectorTab tab = show;
        addCommand(action, [this, tab](void*) {
            // Showing the inspector in its container comes first, then the choice of the tab
            // inside it. The two checks are independent: a missing container does not keep the
            // inspector from switching its tab.
            if (auto* container = _controller.mainLibraryInspectorContainerModule())
                container->showInspectorModule();
            if (QVInspectorModule* inspector = _controller.mainInspectorModule())
                (inspector->*tab)();
        });
    }
}

void QVDocumentKeyResponder::addZoomAndExposeCommands()
{
    // The canvas zoom.
    addCommand("zoomInDoc:", [this](void*) {
        if (QVCanvasModule* module = canvas())
            module->zoomInKeepCentered();
    });
    addCommand("zoomOutDoc:", [this](void*) {
        if (QVCanvasModule* module = canvas())
            module->zoomOutKeepCentered();
    });
    // The item's tag holds the zoom in percent: a tag of 150 gives 150 * 0.01 = 1.5, and 100 gives
    // actual scale, 1.0. The sender has to be a menu item or null, because the cast from void*
    // checks nothing.
    addCommand("setDocZoomLevel:", [this](void* sender) {
        auto* item = static_cast<ui::MenuItem*>(sender);
        if (QVCanvasModule* module = canvas(); module && item)
            module->setZoom(item->tag() * 0.01, 0.0, 0.0);
    });
    addCommand("fitInWindow:", [this](void*) {
        if (QVCanvasModule* module = canvas())
            module->zoomToFitInWindow();
    });
    // Expose in the active view; the canvas checks the listing that shows.
    using Expose = void (QVCanvasModule::*)();
    static const std::pair<const char*, Expose> exposes[] = {
        {"enableExposeAllLayers:", &QVCanvasModule::enableExposeAllLayers},
        {"enableExposeLayers:", &QVCanvasModule::enableExposeLayers},
        {"enableExposeAllObjects:", &QVCanvasModule::enableExposeAllObjects},
        {"enableExposeObjects:", &QVCanvasModule::enableExposeObjects},
    };
    for (const auto& [name, open] : exposes) {
        // The validator needs the name as well as the handler needs the member pointer, so both
        // are copied out of the bindings for the closures to own.
        const std::string action = name;
        const Expose expose = open;
        addCommand(
            action,
            [this, expose](void*) {
                if (QVCanvasModule* module = canvas())
                    (module->*expose)();
            },
            [this, action](ui::MenuItem* item) {
                // Without a canvas the item is disabled; otherwise the canvas decides, and may
                // also set the item's state.
                QVCanvasModule* module = canvas();
                return module && module->validateMenuItem(action, item);
            });
    }
}

// Called once from the constructor. It registers the groups defined in this file, plus the
// favourites command, which needs no group of its own.
void QVDocumentKeyResponder::addWindowCommands()
{
    addColumnCommands();
    addGuideAndPaneCommands();
    addTabCommands();
    addZoomAndExposeCommands();
    // A favourite of the menu bar goes into this window's document.
    addCommand(
        "performFavoriteMenuItem:",
        [this](void* sender) {
            // The sender is dereferenced to tell which favourite was picked, so a call without one
            // is dropped. The validator needs no item, as it asks the library about the command in
            // general.
            QVLibraryModule* library = libraryModule();
            if (library && sender)
                library->performFavoriteMenuItem(*static_cast<const ui::MenuItem*>(sender));
        },
        [this](ui::MenuItem*) {
            QVLibraryModule* library = libraryModule();
            return library && library->validateUserInterfaceItem("performFavoriteMenuItem:");
        });
    addTimeDisplayCommands();
    addOutputAndStripCommands();
}

// The two commands are a pair over one preference and validate as opposites: with the preference
// true, timecode is checked and frames is not. Their lambdas capture nothing, because the
// preference and the list of open responders belong to the whole application and not to this
// window.
void QVDocumentKeyResponder::addTimeDisplayCommands()
{
    // The time display: timecode or frames, in every window.
    addCommand(
        "frameDisplayTimecode:",
        [](void*) {
            // The preference is written before the refresh, so whatever the toolbars read while
            // updating is already the new choice.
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
            // Frame numbers change what every project shows: each open
            // project is told (the timecode display needs no more than the
            // redraw).
            for (QVDocumentKeyResponder* responder : openResponders())
                if (QVScene* s = responder->scene())
                    if (QVDocument* document = s->getDocument())
                        document->postNotification(0x20);
            refreshTimeDisplays();
        },
        [](ui::MenuItem* item) {
            // The test is the same as for timecode with the two states swapped, so exactly one of
            // the pair is checked.
            if (item)
                item->setState(QVPreferenceManager::Instance()->getDisplayTimecode() ? ui::ControlState::off
                                                                                   : ui::ControlState::on);
            return true;
        });
}

void QVDocumentKeyResponder::addOutputAndStripCommands()
{
    // No headset output here: the toggle only tells the viewers, which find
    // none. The notification asks for the opposite of the preference.
    addCommand("toggleHMDRendering:", [](void*) {
        // The notification carries the address of this local, which is gone once the lambda
        // returns. An observer has to read the value during the post and must not keep the
        // pointer. The preference itself is not written here.
        bool on = !QVPreferenceManager::Instance()->getOutputToHMD();
        rt::NotificationCenter::defaultCenter().post("QVHMDRender::HMDRenderingToggle", &on);
    });
    // The View menu's Reset Headset View when the canvas does not hold the
    // keyboard: the active view's headset takes the way the head faces as
    // ahead. Offered while that view mirrors the headset.
    addCommand(
        "resetHMDRotationAction:",
        [this](void* sender) {
            if (QVCanvasModule* module = canvas())
                if (QVGLViewer* viewer = module->activeView())
                    viewer->resetHMDRotationAction(sender);
        },
        [this](ui::MenuItem*) {
            // The same path as the handler takes, canvas then active view, so the item is enabled
            // only when there is a viewer for the handler to reach.
            QVCanvasModule* module = canvas();
            QVGLViewer* viewer = module ? module->activeView() : nullptr;
            return viewer && viewer->hmdIsMirroring();
        });
    addCommand("toggleVideoOutput:", [](void*) {});
    // The function strip along the window's bottom; the choice is kept for
    // the windows opened later.
    addCommand(
        "toggleFunctionStrip:",
        [this](void*) {
            // The new value comes from this window and not from the preference, since another
            // window may have stored a different choice meanwhile. A window whose strip shows
            // hides it and stores false, whatever was stored before.
            const bool shown = !_controller.isFunctionStripShown();
            _controller.setFunctionStripShown(shown);
            QVPreferenceManager::Instance()->setBool(KWString(QVProjectWindowController::kShowFunctionStripDefault),
                                                     shown);
        },
        [this](ui::MenuItem* item) {
            // The check mark follows this window's strip, for the same reason.
            if (item)
                item->setState(_controller.isFunctionStripShown() ? ui::ControlState::on : ui::ControlState::off);
            return true;
        });
}

// Null when the window has no library/inspector container, so callers have to test the result. The
// same holds for the two list lookups that follow.
QVLibraryModule* QVDocumentKeyResponder::libraryModule() const
{
    QVLibraryInspectorContainerModule* container = _controller.mainLibraryInspectorContainerModule();
    return container ? container->libraryModule() : nullptr;
}

// The container hands out its tabs as a general module type. The dynamic_cast gives null, not a
// wrong pointer, if the first tab is something other than the layer list.
QVLayerListModule* QVDocumentKeyResponder::layerListModule() const
{
    QVLayerAudioContainerModule* container = _controller.mainLayerAudioContainerModule();
    return container ? dynamic_cast<QVLayerListModule*>(container->tabbedModuleAtIndex(0)) : nullptr;
}

// Index 1 is the position the showMediaTab: row uses; the two have to change together.
QVFootageListModule* QVDocumentKeyResponder::footageListModule() const
{
    QVLayerAudioContainerModule* container = _controller.mainLayerAudioContainerModule();
    return container ? dynamic_cast<QVFootageListModule*>(container->tabbedModuleAtIndex(1)) : nullptr;
}

// Puts a new guide at the free position nearest the centre. The result is false when there is no
// scene, when the scene has no extent in that direction, or when each candidate position is taken.
bool QVDocumentKeyResponder::addGuide(bool vertical)
{
    QVScene* s = scene();
    if (!s)
        return false;
    const QVSceneSettings& settings = s->getSettings();
    // A vertical guide is placed along the width, a horizontal one along the height. Positions
    // count from the centre, so a width of 1920 allows candidates below 960.
    const float half = static_cast<float>(vertical ? settings.width : settings.height) * 0.5f;
    // A zero or negative size ends here, before the guide set is touched.
    if (!(half > 0))
        return false;
    // 0, 10, -10, 20, -20 ...: the first position that orientation leaves free.
    QVGuideSet& guides = s->getGuides();
    float p = 0;
    float step = 10;
    // Testing only the upper bound is enough, because each positive position is tried just before
    // its negative twin. With half = 25 the candidates are 0, 10, -10, 20 and -20; the next, 30,
    // ends the loop.
    while (p < half) {
        // Only guides of the same orientation count, so a horizontal guide at 0 does not block a
        // vertical one there. Exact comparison works because the candidates are whole multiples of
        // ten, which a float holds exactly; a guide at 10.5 leaves 10 free.
        const bool taken = std::any_of(guides.begin(), guides.end(), [&](const QVGuide& guide) {
            return guide.vertical == vertical && guide.location == p;
        });
        if (!taken) {
            guides.insert(QVGuide(p, vertical));
            // The guide is already in the scene at this point, so a window without a canvas still
            // reports success and merely skips the redraw.
            if (QVCanvasModule* module = canvas()) {
                module->setOverlayOption(2, true);
                module->postRedisplayToSubViews();
            }
            return true;
        }
        p += step;
        // The step changes sign and grows by ten each time, which carries p across the centre:
        // from p = 10 the step is -20, giving -10, then 30, giving 20, then -40, giving -20.
        step = step >= 0 ? -10 - step : 10 - step;
    }
    return false;
}

// Each nudge ends at one taker at most. With no application, no key window or no first responder
// the loop does not run and the nudge is dropped.
void QVDocumentKeyResponder::nudgeSelection(const std::string& action, void* sender)
{
    // The key window's first responder, or one behind it, takes the nudge;
    // once the walk reaches this responder the canvas does.
    ui::Application* app = ui::Application::shared();
    ui::Window* key = app ? app->keyWindow() : nullptr;
    for (ui::Responder* r = key ? key->firstResponder() : nullptr; r; r = r->nextResponder()) {
        // This test has to come before respondsToCommand. The nudge commands are registered on
        // this responder too, so performing one on it would lead straight back into this method
        // without end.
        if (r == this) {
            QVCanvasModule* module = canvas();
            if (QVGLViewer* viewer = module ? module->activeView() : nullptr)
                viewer->nudge(action);
            return;
        }
        // The first responder that knows the action gets it with the original sender, and the walk
        // stops so that no second one moves something as well.
        if (r->respondsToCommand(action)) {
            r->perform(action, sender);
            return;
        }
    }
}

void QVDocumentKeyResponder::addGuideAndPaneCommands()
{
    // Locking and unlocking set and clear the same bit on the scene, so the two have to name the
    // same value.
    addCommand("lockGuides:", [this](void*) {
        if (QVScene* s = scene())
            s->setFlag(0x8);
    });
    addCommand("unlockGuides:", [this](void*) {
        if (QVScene* s = scene())
            s->resetFlag(0x8);
    });
    addCommand("clearAllGuides:", [this](void*) {
        if (QVScene* s = scene())
            s->getGuides().clear();
        if (QVCanvasModule* module = canvas())
            module->postRedisplayToSubViews();
    });
    // Whether a guide found room is not reported; the command simply has no effect when addGuide
    // returns false.
    addCommand("addHorizontalGuide:", [this](void*) { addGuide(false); });
    addCommand("addVerticalGuide:", [this](void*) { addGuide(true); });
    for (const char* name : {"nudgeUp:", "nudgeDown:", "nudgeLeft:", "nudgeRight:", "nudgeUpBig:", "nudgeDownBig:",
                             "nudgeLeftBig:", "nudgeRightBig:"}) {
        // Each closure owns its action name, which nudgeSelection passes on to responders and to
        // the viewer.
        const std::string action = name;
        addCommand(action, [this, action](void* sender) { nudgeSelection(action, sender); });
    }
    // The project pane (layers, media, audio) and the utility pane (library,
    // inspector) fold away and come back.
    addCommand("toggleProjectVisibility:", [this](void*) {
        if (auto* pane = _controller.mainLayerAudioContainerModule())
            pane->togglePane();
    });
    addCommand("toggleUtilityVisibility:", [this](void*) {
        if (auto* pane = _controller.mainLibraryInspectorContainerModule())
            pane->togglePane();
    });
    // The canvas alone in the window, and back.
    addCommand("togglePlayerMode:", [this](void* sender) { _controller.togglePlayerMode(sender); });
    // The project node is selected first, then the inspector is opened on its properties, and the
    // document is notified last, when selection and panes are in place. Only a missing scene stops
    // the command; a missing container, inspector or document just skips its own step.
    addCommand("editProjectSettings:", [this](void*) {
        QVScene* s = scene();
        if (!s)
            return;
        // The search covers the root nodes and ends at the first project node, so the list is not
        // walked any further after the selection has changed.
        for (QVSceneNode* node : s->getRootNodes())
            if (dynamic_cast<QVProjectNode*>(node)) {
                s->selectObject(node, false, false);
                break;
            }
        if (auto* container = _controller.mainLibraryInspectorContainerModule())
            container->showInspectorModule();
        if (QVInspectorModule* inspector = _controller.mainInspectorModule())
            inspector->showPropertiesTab();
        if (QVDocument* document = s->getDocument())
            document->postNotification(0x20);
    });
}

// No validators are given here. Layer columns are named by their command string, media columns by
// the list's own enum, so the two loops differ.
void QVDocumentKeyResponder::addColumnCommands()
{
    // The optional columns of the layers and media lists, shown and hidden
    // from the View menu; the lists validate and check their switches.
    for (const char* name : {"toggleLayerPreviewVisibility:", "toggleOpacityVisibility:", "toggleBlendVisibility:"}) {
        const std::string command = name;
        addCommand(command, [this, command](void*) {
            // A hidden list keeps its columns.
            if (QVLayerListModule* list = layerListModule(); list && list->isVisible())
                list->toggleColumnVisibility(command);
        });
    }
    // Counts through the enum by number, which requires its values to run from 0 to kColumnCount -
    // 1 without gaps.
    for (int c = 0; c < QVFootageListModule::kColumnCount; ++c) {
        const auto column = static_cast<QVFootageListModule::Column>(c);
        addCommand(QVFootageListModule::toggleCommand(column), [this, column](void*) {
            if (QVFootageListModule* list = footageListModule(); list && list->isVisible())
                list->toggleColumnVisibility(column);
        });
    }
}

// Goes through the open windows and not just this one, because the preference it follows is shared
// by them. A window without a toolbar is passed over.
void QVDocumentKeyResponder::refreshTimeDisplays()
{
    for (QVDocumentKeyResponder* responder : openResponders())
        if (QVToolbarModule* toolbar = responder->_controller.mainToolbarModule())
        {
            toolbar->setTimeScrubberMaxAndMin();
            toolbar->updateTimeDisplaySwitchMenu();
        }
}

/*
 * Builds the canvas of a project window: its pop-up menus, header bar and mini timeline, plus the
 * commands that act on the viewers in it. Menu choices are checked by validateMenuItem, which also
 * sets their marks, and then change either the active viewer and its state or the scene and
 * document. Many of those changes are announced as flag bits posted through the document, and
 * notify turns such bits into updates of the time bars, onscreen controls and pop-ups. The active
 * viewer is shared by nearly all methods and may be null, as may the document and scene, so each
 * is looked up and tested at the point of use. Transport calls end a play-around before they
 * start, stop or move playback, and pause must run while the viewer that plays is still the active
 * one.
 */
#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/UI/QVBorderedView.h>
#include <Talvex/UI/QVCanvasInactiveRangeView.h>
#include <Talvex/UI/QVCanvasInfoBarView.h>
#include <Talvex/UI/QVCanvasTimingContainerView.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVCameraOptionsOverlay.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>

#include <Talvex/Application/ui/QVDebugWindowController.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVCanvasControls.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/QVClickableProgressIndicator.h>
#include <Talvex/UI/QVErrorDialogHelper.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/UI/QVRenderQualityController.h>
#include <Talvex/UI/QVTimebarView.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVExposeOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Vantrix/VxCamera.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWColorGamut.h>
#include <rasterine/Context.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGSegmentedControl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// Each value is a single bit, so one notification can carry several changes at once. notify tests
// them partly by name and partly inside literal masks such as 0x3 or 0x80040, so a value changed
// here has to change in those masks as well.
constexpr std::uint32_t kCurrentTimeChanged = 2;
constexpr std::uint32_t kViewOptionsChanged = 8;
constexpr std::uint32_t kToolOrLayoutChanged = 0x40;
constexpr std::uint32_t kEnableStateChanged = 0x8000;
constexpr std::uint32_t kRecordSwitchChanged = 0x100000;
// Seconds that must pass between two updates of the frame text while playing, which makes at most
// about five updates a second. See setCurrentTime.
constexpr double kFrameTextInterval = 0.2;

/// The zoom menu's base percentages, in item order.
constexpr std::int32_t kZoomBases[] = {12, 25, 50, 100, 200, 400, 800, 1600};

// Indexed by the view mode number, the same number that buildMenus puts in the tags of the view
// mode items (0 to 10). A mode added in one place needs an entry at the same position in the
// other.
const char* const kViewModeGlyphs[] = {
    "M_Canvas_ViewChannel-ColorWithAlpha", "M_Canvas_ViewChannel-AlphaCheckerboard",
    "M_Canvas_ViewChannel-AlphaOverlay",   "M_Canvas_ViewChannel-RGBOnly",
    "M_Canvas_ViewChannel-Red",            "M_Canvas_ViewChannel-Green",
    "M_Canvas_Viewchannel-Blue",           "M_Canvas_ViewChannel-Alpha",
    "M_Canvas_ViewChannel-AlphaInverted",  "M_Canvas_ViewChannel-Overexposure",
    "M_Canvas_ViewChannel-OutOfGamut",
};

// Layout numbers start at 1, so layout n is found at index n - 1. kLayoutImages is read with the
// same index and must keep the same order.
const char* const kLayoutTitles[] = {
    "Canvas Layout Single",       "Canvas Layout Two Up Side By Side",  "Canvas Layout Two Up Stacked",
    "Canvas Layout Three Up Top", "Canvas Layout Three Up Left",       "Canvas Layout Four Up Large Left",
    "Canvas Layout Four Up Quad",
};

/// The header bar's pop-ups: their widths in points, the gap between them
/// and to the bar's ends.
constexpr double kZoomPopUpWidth = 96;
constexpr double kViewModePopUpWidth = 120;
constexpr double kResolutionPopUpWidth = 84;
constexpr double kSubviewPopUpWidth = 150;
// The layout pop-up is the first to shrink in a narrow bar, and this is the width layoutHeaderBar
// keeps in reserve for it when it works out how much the others must give up.
constexpr double kSubviewPopUpMinWidth = 40;
constexpr double kPopUpMinWidth = 40;
constexpr double kViewPopUpWidth = 64;
constexpr double kPopUpGap = 8;
constexpr double kPopUpHeight = 18;

// Runs in step with kLayoutTitles: entry n - 1 is the picture for layout n.
const char* const kLayoutImages[] = {
    "M_Canvas_ViewLayout-Single",
    "M_Canvas_ViewLayout-SplitVertical",
    "M_Canvas_ViewLayout-SplitHorizontal",
    "M_Canvas_ViewLayout-SplitHorizontalTopVerticalSplit",
    "M_Canvas_ViewLayout-SplitVerticalLeftHorizontalSplit",
    "M_Canvas_ViewLayout-TripleLeft",
    "M_Canvas_ViewLayout-Quad",
};

// Seconds since the clock's epoch as a double. setCurrentTime uses only the difference between two
// readings, so the epoch itself does not matter.
double wallClock()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The doubled percent sign in the format prints one, so 50 gives "50%".
std::string percent(long value)
{
    // A 64-bit long needs at most 20 characters with its sign, so with the percent sign and the
    // terminator 32 bytes hold any value.
    char text[32];
    std::snprintf(text, sizeof text, "%ld%%", value);
    return text;
}

/// The fit item's title with a value: "%s" takes the fit title, "%ld" the
/// percentage and "%%" is a percent sign (the table's text is not handed
/// to printf).
std::string fillFitFormat(const std::string& format, const std::string& fit, long value)
{
    std::string out;
    // With the format "%s (%ld%%)", the title "Fit" and the value 63 the result is "Fit (63%)".
    // Each match moves i past the rest of its marker and the loop's own step passes the first
    // character. Near the end of the string compare looks at the characters that are left, so a
    // lone trailing percent sign matches nothing and is copied as it is.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 2, "%s") == 0) {
            out += fit;
            i += 1;
        } else if (format.compare(i, 3, "%ld") == 0) {
            out += std::to_string(value);
            i += 2;
        } else if (format.compare(i, 2, "%%") == 0) {
            out += '%';
            i += 1;
        } else {
            out += format[i];
        }
    }
    return out;
}

// A null item counts as off and so gives on. Any state other than on also flips to on.
ui::ControlState flipped(const ui::MenuItem* item)
{
    return item && item->state() == ui::ControlState::on ? ui::ControlState::off : ui::ControlState::on;
}

void setOn(ui::MenuItem& item, bool on) { item.setState(on ? ui::ControlState::on : ui::ControlState::off); }

// The range is tested first because shifting a 32-bit word by 32 or more, or by a negative count,
// is undefined. A tag outside 0 to 31 therefore reads as a bit that is off.
bool hasBit(std::uint32_t word, long bit) { return bit >= 0 && bit < 32 && (word >> bit) & 1u; }

/// The menu, searched depth first through submenus, that holds the item.
ui::Menu* menuHolding(ui::Menu* menu, const ui::MenuItem* item)
{
    if (!menu)
        return nullptr;
    // Items are compared by address, not by title or tag, so only the very same item object is
    // found. An item without a submenu passes null down, which ends that branch of the search.
    for (const auto& each : menu->items()) {
        if (each.get() == item)
            return menu;
        if (ui::Menu* found = menuHolding(each->submenu().get(), item))
            return found;
    }
    return nullptr;
}

// Model code follows the canvas's controls through this query from the moment the library is loaded.
[[maybe_unused]] const bool gCanvasControlsQueryInstalled = [] {
    // Each early return hands back what has been filled in so far: a document without windows
    // leaves hasWindow unset, and a window without a canvas sets hasWindow but not hasCanvas.
    // Callers should read the flags before the class identifiers.
    QVCanvasControls::setQuery([](QVObjCDocument* document) {
        QVCanvasControls controls;
        const std::vector<QVProjectWindowController*> windows = QVProjectWindowController::controllersOfDocument(document);
        if (windows.empty())
            return controls;
        controls.hasWindow = true;
        // With several windows on one document, only the first window's canvas answers.
        QVCanvasModule* canvas = windows.front() ? windows.front()->mainCanvasModule() : nullptr;
        if (!canvas)
            return controls;
        controls.hasCanvas = true;
        controls.oscClass = canvas->getCurrentOSCClass();
        if (const QVTool* tool = canvas->getCurrentTool()) {
            controls.hasTool = true;
            controls.toolClass = tool->getClassID();
        }
        return controls;
    });
    return true;
}();

} // namespace

// The menus are made here and not in makeView because the zoom, view mode and layout methods use
// them without a null test. They can then run before the module has a view, while the pop-up
// controls are tested for null wherever that can happen.
QVCanvasModule::QVCanvasModule() : QVProViewModule("QVCanvas", "Canvas"), _clock(wallClock)
{
    buildMenus();
    // The debug window's "Debug overlay" box reaches every viewer.
    QVDebugWindowController::setDebugOverlaySwitch(&QVGLViewerOSC::showDebugOverlays);
    _progressIndicator = QVClickableProgressIndicator::fromLayout(ui::Rect(0, 0, 17, 17));
    // One segment that serves as the maximise button; setFullScreenControlState decides whether it
    // shows as selected.
    _canvasFullscreenControl = std::make_shared<WGSegmentedControl>(1);
    _canvasFullscreenControl->segment(0).imageName = "M_Toolbar_MaximizeCanvas";
    _canvasFullscreenControl->segment(0).toolTip = QVLocalizedString("Toolbar Maximize Canvas").toUTF8();
}

QVCanvasModule::~QVCanvasModule()
{
    // The tool timer calls back into the module.
    stopToolTimer();
    stopObservingPanes();
}

// Zero stands for "not observing". moduleViewWasInstalled adds an observer only while its token is
// zero, so resetting the tokens here lets a later installation observe again, and calling this
// twice does nothing the second time.
void QVCanvasModule::stopObservingPanes()
{
    if (_paneObserver)
        rt::NotificationCenter::defaultCenter().removeObserver(_paneObserver);
    _paneObserver = 0;
    if (_resignKeyObserver)
        rt::NotificationCenter::defaultCenter().removeObserver(_resignKeyObserver);
    _resignKeyObserver = 0;
}

ui::Color QVCanvasModule::qvCanvasBackgroundColor()
{
    return ContextSpecificAdditions::qvCanvasBackgroundColor();
}

// Looked up afresh on every call, so no scene is held across a change of document. Null when there
// is no current document, which callers test for.
QVScene* QVCanvasModule::scene() const
{
    QVDocument* document = qv_currentQVDocument();
    return document ? document->getScene() : nullptr;
}

// ---------------------------------------------------------------------------
// Menus

void QVCanvasModule::buildMenus()
{
    _zoomMenu = std::make_shared<ui::Menu>("Zoom");
    for (std::int32_t base : kZoomBases) {
        _zoomMenu->addItem(percent(base), "setZoom:").setTag(base);
        // The base percentages are kept apart from the items because updateZoomPopupTags
        // overwrites the items' tags. Scaling from this list keeps repeated changes of scale from
        // building on each other.
        _zoomMenuTags.push_back(base);
    }
    // The code tells percentages from the other entries by a positive tag. The fit, separator and
    // custom tags must stay out of the range of real percentages, or a search for the current zoom
    // could land on one of them.
    _zoomMenu->addItem(QVLocalizedString("Canvas View Menu Fit").toUTF8(), "setZoom:").setTag(kZoomFitTag);
    auto separator = ui::MenuItem::separator();
    separator->setTag(kZoomCustomSeparatorTag);
    _zoomMenu->addItem(separator);
    // The title stays empty until updateZoomPopup fills in the current percentage, which also
    // decides whether the item is shown at all.
    _zoomMenu->addItem("", "setZoom:").setTag(kZoomCustomTag);

    _viewModeMenu = std::make_shared<ui::Menu>("View Mode");
    // The position of each key is the view mode number stored in the state and used as index into
    // kViewModeGlyphs, so the order here is part of the data and not just of the menu.
    const char* const modeKeys[] = {
        "Canvas View Mode Color",     "Canvas View Mode Transparent", "Canvas View Mode Alpha Overlay",
        "Canvas View Mode RGB Only",  "Canvas View Mode Red",         "Canvas View Mode Green",
        "Canvas View Mode Blue",      "Canvas View Mode Alpha",       "Canvas View Mode Inverted Alpha",
        "Canvas View Mode Overexposed", "Canvas View Mode Out Of Gamut",
    };
    for (int mode = 0; mode < 11; ++mode) {
        ui::MenuItem& item = _viewModeMenu->addItem(QVLocalizedString(modeKeys[mode]).toUTF8(), "setViewMode:");
        item.setTag(mode);
    }

    _resolutionMenu = std::make_shared<ui::Menu>("Resolution");
    _resolutionMenu->addItem(QVLocalizedString("Canvas Resolution Full").toUTF8(), "setResolution:").setTag(0);
    _resolutionMenu->addItem(QVLocalizedString("Canvas Resolution Half").toUTF8(), "setResolution:").setTag(1);
    _resolutionMenu->addItem(QVLocalizedString("Canvas Resolution Quarter").toUTF8(), "setResolution:").setTag(2);
    _resolutionMenu->addItem(ui::MenuItem::separator());
    // This item has a command of its own and gets no tag. Lookups compare the command along with
    // the tag, so it is not mistaken for one of the three fixed resolutions.
    _resolutionMenu->addItem(QVLocalizedString("Canvas Resolution Dynamic").toUTF8(), "setDynamicResolution:");

    _viewMenu = std::make_shared<ui::Menu>("View");
    // For the overlay and onscreen-control commands the tag is the number of a bit in the viewer
    // state's option word, so a tag of 4 means the mask 0x10. The toggle commands do not read it
    // and carry 0.
    struct Option {
        const char* key;
        const char* command;
        long tag;
    };
    const Option options[] = {
        {"Canvas View Menu Rulers", "setOverlayOption:", 4},
        {"Canvas View Menu Grid", "setOverlayOption:", 1},
        {"Canvas View Menu Guides", "setOverlayOption:", 2},
        {"Canvas View Menu Smart Guides", "setOverlayOption:", 3},
        {"Canvas View Menu Safe Zones", "setOverlayOption:", 5},
        {"Canvas View Menu Film Zone", "setOverlayOption:", 6},
        {"Canvas View Menu Full View Area", "setOverlayOption:", 12},
        {"Canvas View Menu 3D Overlays", "setOverlayOption:", 15},
        {"Canvas View Menu Lights And Cameras", "setOverlayOption:", 14},
        {"Canvas View Menu Camera Options", "setOverlayOption:", 8},
        {"Canvas View Menu Compass", "setOverlayOption:", 9},
        {"Canvas View Menu Inset View", "setOverlayOption:", 11},
        {"Canvas View Menu Out Of Gamut", "setOverlayOption:", 17},
        {"Canvas View Menu Show Overlays", "setOSCOption:", 4},
        {"Canvas View Menu Lighting", "toggleShowLighting:", 0},
        {"Canvas View Menu Shadows", "toggleShowShadows:", 0},
        {"Canvas View Menu Reflections", "toggleShowReflection:", 0},
        {"Canvas View Menu Depth Of Field", "toggleShowDepthOfField:", 0},
        {"Canvas View Menu Motion Blur", "toggleShowMotionBlur:", 0},
        {"Canvas View Menu Frame Blending", "toggleShowFrameBlending:", 0},
        {"Canvas View Menu Field Rendering", "toggleShowRenderFields:", 0},
        {"Canvas View Menu Drop Zones", "toggleUseDropZones:", 0},
        {"Canvas View Menu Correct For Aspect Ratio", "compensateAspectRatio:", 0},
    };
    for (const Option& o : options)
        _viewMenu->addItem(QVLocalizedString(o.key).toUTF8(), o.command).setTag(o.tag);
    _viewMenu->addItem(ui::MenuItem::separator());
    const char* const qualities[] = {"Canvas Quality Draft", "Canvas Quality Normal", "Canvas Quality Best"};
    // The numbers are the quality values handed to applyRenderQuality, which compares them with 0
    // and 6. They are not positions in the menu.
    const long qualityTags[] = {0, 2, 6};
    for (int i = 0; i < 3; ++i)
        _viewMenu->addItem(QVLocalizedString(qualities[i]).toUTF8(), "setRenderQuality:").setTag(qualityTags[i]);
    _viewMenu->addItem(QVLocalizedString("Canvas Quality Custom").toUTF8(), "setCustomRenderQuality:");
    _viewMenu->addItem(ui::MenuItem::separator());
    // The tags are cast straight to KWColorGamutValue by setViewGamut, so they have to be values
    // of that type.
    _viewMenu->addItem(QVLocalizedString("Canvas View Gamut Rec709").toUTF8(), "setViewGamut:").setTag(0);
    _viewMenu->addItem(QVLocalizedString("Canvas View Gamut Rec2020").toUTF8(), "setViewGamut:").setTag(3);
    _viewMenu->addItem(ui::MenuItem::separator());
    _viewMenu->addItem(QVLocalizedString("Canvas View Menu Default Settings").toUTF8(), "setViewerDefaultState:");

    _subviewMenu = std::make_shared<ui::Menu>("Layout");
    // The tag is the layout number, from 1 to 7, while both tables start at 0.
    for (int layout = 1; layout <= 7; ++layout) {
        ui::MenuItem& item = _subviewMenu->addItem(QVLocalizedString(kLayoutTitles[layout - 1]).toUTF8(), "setSubViews:");
        item.setTag(layout);
        item.setImageName(kLayoutImages[layout - 1]);
    }
    // The view, view-mode and resolution menus show the keys of the user's
    // command set.
    WGCommandsController& commands = WGCommandsController::sharedController();
    for (ui::Menu* menu : {_viewMenu.get(), _viewModeMenu.get(), _resolutionMenu.get()})
        commands.setMenuDelegateForCommandEditor(menu);
}

// ---------------------------------------------------------------------------
// Installation, layout and the active viewer

std::shared_ptr<ui::View> QVCanvasModule::makeView()
{
    auto view = std::make_shared<QVModuleFillView>(qvCanvasBackgroundColor());
    _moduleView = view;
    _canvasView = std::make_shared<QVCanvasView>();
    _canvasView->setCanvasModule(this);
    view->addSubview(_canvasView);
    // This creates _accessoryView, so it has to run before the view is added below.
    buildHeaderBar();
    view->addSubview(_accessoryView);
    // The footer: the mini timeline's ground, the time bar over the mini
    // timeline and the transparent layer over that.
    _footerControlsView = std::make_shared<QVBorderedView>();
    // The footer starts hidden; layoutCanvasAndMiniTimeline shows it once there is room for it and
    // the mini timeline is switched on.
    _footerControlsView->setHidden(true);
    view->addSubview(_footerControlsView);
    _timingContainerView = std::make_shared<QVCanvasTimingContainerView>();
    _footerControlsView->addSubview(_timingContainerView);
    _timeline = std::make_shared<QVTimelineViewForViewer>();
    // The mini timeline marks the frames the RAM cache holds.
    _timeline->setCacheDisplayManager(cacheDisplayManager());
    _timingContainerView->addSubview(_timeline);
    _timebar = std::make_shared<QVTimebarView>();
    _timebar->setCanvasModule(this);
    _timebar->setHidden(true);
    _timingContainerView->addSubview(_timebar);
    _inactiveRangeView = std::make_shared<QVCanvasInactiveRangeView>();
    _timingContainerView->addSubview(_inactiveRangeView);
    // The info bar: the active viewer draws it along its foot while it
    // shows something.
    _infoBarView = std::make_shared<QVCanvasInfoBarView>(this);
    _infoBarView->setHidden(true);
    // The canvas view fills the module's view above the time bar and the
    // mini timeline.
    view->layout = [this] { layoutCanvasAndMiniTimeline(); };
    registerCommands(*view);
    return view;
}

// Shares out the module's height from top to bottom: header, canvas, time bar, mini timeline. Each
// extra strip appears only if the canvas keeps more than half of the height that was left before
// it, so a low module loses the time bar first, then the mini timeline and in the end the header.
void QVCanvasModule::layoutCanvasAndMiniTimeline()
{
    if (!_canvasView || !_moduleView)
        return;
    const double w = _moduleView->frame().width(), h = _moduleView->frame().height();
    // The header bar over the canvas, unless the module is too low for it.
    const double header = _accessoryView && h > 2 * kHeaderBarHeight ? kHeaderBarHeight : 0;
    if (_accessoryView) {
        _accessoryView->setFrame(ui::Rect(0, 0, w, header));
        _accessoryView->setHidden(header <= 0);
        layoutHeaderBar();
    }
    // The strip needs more than twice its own height here. The time bar needs the strip to be
    // shown and more than twice the height of both together. With neither, the canvas gets
    // everything below the header.
    const double below = h - header;
    const double strip =
        _timeline && _showsMiniTimeline && below > 2 * kMiniTimelineHeight ? kMiniTimelineHeight : 0;
    const double bar = strip > 0 && _timebar && below > 2 * (kMiniTimelineHeight + QVTimebarView::kHeight)
                           ? QVTimebarView::kHeight
                           : 0;
    _canvasView->setFrame(ui::Rect(0, header, w, below - strip - bar));
    // The footer's frame is in the module view's coordinates, while the views inside it are placed
    // from the footer's own top: the time bar at 0 and the mini timeline just below it, at the
    // time bar's height.
    const double footer = strip + bar;
    if (_footerControlsView) {
        _footerControlsView->setFrame(ui::Rect(0, h - footer, w, footer));
        _footerControlsView->setHidden(footer <= 0);
    }
    if (_timingContainerView)
        _timingContainerView->setFrame(ui::Rect(0, 0, w, footer));
    if (_timebar) {
        _timebar->setFrame(ui::Rect(0, 0, w, bar));
        _timebar->setHidden(bar <= 0);
    }
    if (_timeline) {
        _timeline->setFrame(ui::Rect(0, bar, w, strip));
        _timeline->setHidden(strip <= 0);
    }
    // Covers the mini timeline alone and leaves the time bar above it free.
    if (_inactiveRangeView)
        _inactiveRangeView->setFrame(ui::Rect(0, bar, w, strip));
}

// ---------------------------------------------------------------------------
// The header bar

ui::View* QVCanvasModule::moduleHeaderAccessoryView() const { return _accessoryView.get(); }

void QVCanvasModule::buildHeaderBar()
{
    _accessoryView = std::make_shared<QVBorderedView>();
    _accessoryView->setBackgroundColor(ui::Color::bytes(43, 43, 43));
    _accessoryView->setBottomBorder(true);
    // A shift in points added to the zoom pop-up's position. The bar's y grows downwards, so -1
    // puts it one point higher than its neighbours.
    _zoomPopUpControlCenterYLayoutConstraint = -1;
    // Makes one pop-up around a menu built earlier. The menu is shared and not copied, so titles,
    // tags and marks set on the menus by other methods are those the pop-up shows after
    // updateHeaderPopUps.
    auto make = [this](const std::shared_ptr<ui::Menu>& menu) {
        auto popUp = std::make_shared<WGPopUpButton>();
        popUp->cell().setBordered(false);
        popUp->setMenu(menu);
        // The click has already selected the item, so the action reads it back from the pop-up.
        // performHeaderMenuItem ignores a null item.
        popUp->setAction([this](WGPopUpButton& sender) {
            performHeaderMenuItem(sender.itemAtIndex(sender.indexOfSelectedItem()));
        });
        // Marks and enabled states are worked out when the menu opens, so they need not be kept up
        // to date in between.
        menu->setOpenHandler([this](ui::Menu& m) { validateHeaderMenu(m); });
        _accessoryView->addSubview(popUp);
        return popUp;
    };
    _zoomPopUpControl = make(_zoomMenu);
    _viewModePopUpControl = make(_viewModeMenu);
    _resolutionPopUpControl = make(_resolutionMenu);
    _subviewPopUpControl = make(_subviewMenu);
    _viewPopUpControl = make(_viewMenu);
    // The view options pop-up pulls its menu down under a title of its own.
    _viewPopUpControl->cell().setUsesItemFromMenu(false);
    _viewPopUpControl->cell().setTitleItem(QVLocalizedString("Canvas View Menu Title").toUTF8());
    layoutHeaderBar();
    updateHeaderPopUps();
}

// Places the five pop-ups from the bar's current width. The zoom pop-up stands for all five in the
// test, since buildHeaderBar makes them together and makes it first.
void QVCanvasModule::layoutHeaderBar()
{
    if (!_accessoryView || !_zoomPopUpControl)
        return;
    const double w = _accessoryView->frame().width(), h = _accessoryView->frame().height();
    // Centred in the bar less its bottom border; the zoom pop-up by its own
    // constant.
    const double y = std::floor((h - 1 - kPopUpHeight) / 2);
    // The layout and the view options at the right end; in a narrow module
    // the layout pop-up gives up width (its title is cut short) rather than
    // cover the resolution pop-up, and when that is not enough the view mode
    // and resolution pop-ups give up theirs, then the zoom pop-up, so that
    // no pop-up covers another.
    const double right = w - kPopUpGap - kViewPopUpWidth;
    double zoom = kZoomPopUpWidth, mode = kViewModePopUpWidth, resolution = kResolutionPopUpWidth;
    // The five gaps are those at the left end, between neighbours and before the view options.
    // With the widths above this comes to 452 less the bar's width: a bar of 452 points or more
    // needs no shrinking, and one of 400 points is 52 short.
    double over = zoom + mode + resolution + kSubviewPopUpMinWidth - (right - 5 * kPopUpGap);
    if (over > 0) {
        // The view mode and resolution pop-ups share the shortage in proportion to what they can
        // spare, 80 and 44 points. A shortage of 52 takes about 33.5 from the first and 18.5 from
        // the second, leaving 86 and 65 after rounding down.
        const double modeSpare = mode - kPopUpMinWidth, resolutionSpare = resolution - kPopUpMinWidth;
        const double given = std::min(over, modeSpare + resolutionSpare);
        mode -= given * modeSpare / (modeSpare + resolutionSpare);
        resolution -= given * resolutionSpare / (modeSpare + resolutionSpare);
        over -= given;
        // Whatever the two could not cover comes off the zoom pop-up. That starts below a bar
        // width of 328 points, and at 272 all three have reached their least width.
        zoom = std::max(kPopUpMinWidth, zoom - over);
        // Rounded down, never up, so the widths fall on whole points without taking back room that
        // was just given up.
        mode = std::floor(mode);
        resolution = std::floor(resolution);
    }
    double x = kPopUpGap;
    _zoomPopUpControl->setFrame(ui::Rect(x, y + _zoomPopUpControlCenterYLayoutConstraint, zoom, kPopUpHeight));
    x += zoom + kPopUpGap;
    _viewModePopUpControl->setFrame(ui::Rect(x, y, mode, kPopUpHeight));
    x += mode + kPopUpGap;
    _resolutionPopUpControl->setFrame(ui::Rect(x, y, resolution, kPopUpHeight));
    x += resolution + kPopUpGap;
    _viewPopUpControl->setFrame(ui::Rect(right, y, kViewPopUpWidth, kPopUpHeight));
    // Takes the space between the resolution pop-up and the view options, within its limits. In a
    // bar of 400 points that is 41, and from 562 points on it has its full 150. It is set against
    // the right-hand group, so spare room opens up to its left.
    const double subview = std::clamp(right - kPopUpGap - x, kSubviewPopUpMinWidth, kSubviewPopUpWidth);
    _subviewPopUpControl->setFrame(ui::Rect(right - kPopUpGap - subview, y, subview, kPopUpHeight));
}

// Validating an item has two results: the mark is set on the item itself and the return value says
// whether it is enabled. Separators and items without a command are left as they are.
void QVCanvasModule::validateHeaderMenu(ui::Menu& menu)
{
    for (const auto& item : menu.items())
        if (!item->isSeparator() && !item->command().empty())
            item->setEnabled(validateMenuItem(item->command(), item.get()));
}

// Brings each pop-up's shown title in line with the states. It changes no viewer option, so it may
// be called after any change, and also before the header bar exists, when the null pop-ups are
// skipped.
void QVCanvasModule::updateHeaderPopUps()
{
    auto select = [](WGPopUpButton* popUp, const ui::Menu& menu, const ui::MenuItem* item) {
        if (!popUp)
            return;
        // Titles come first because updateZoomPopup and updateZoomPopupTags may have renamed items
        // since the last call. If no item fits, the previous selection is kept.
        popUp->synchronizeTitles();
        const int index = item ? menu.indexOfItem(item) : -1;
        if (index >= 0)
            popUp->selectItemAtIndex(index);
    };
    // The command is compared along with the tag, so a tag only has to be unique among the items
    // of one command.
    auto withTag = [](const ui::Menu& menu, const char* command, long tag) -> ui::MenuItem* {
        for (const auto& item : menu.items())
            if (item->command() == command && item->tag() == tag)
                return item.get();
        return nullptr;
    };
    // The zoom item is not searched for here; updateZoomPopup has already chosen it, because the
    // choice depends on whether the view is fitted to the window.
    select(_zoomPopUpControl.get(), *_zoomMenu, _zoomSelection);
    if (QVViewerState* state = activeViewerState()) {
        select(_viewModePopUpControl.get(), *_viewModeMenu,
               withTag(*_viewModeMenu, "setViewMode:", static_cast<long>(state->getViewMode())));
        select(_resolutionPopUpControl.get(), *_resolutionMenu,
               withTag(*_resolutionMenu, "setResolution:", static_cast<long>(state->getResolutionMode())));
    }
    // The layout items are marked here because validateMenuItem has no case for "setSubViews:" and
    // would leave their marks untouched.
    const long layout = getSubViewLayout();
    for (const auto& item : _subviewMenu->items())
        setOn(*item, item->tag() == layout);
    select(_subviewPopUpControl.get(), *_subviewMenu, withTag(*_subviewMenu, "setSubViews:", layout));
}

// Runs a header menu choice directly on this module without needing a viewer that has the
// keyboard. Items that can not be chosen, such as separators and hidden ones, are dropped first.
void QVCanvasModule::performHeaderMenuItem(ui::MenuItem* item)
{
    if (!item || item->isSeparator() || item->isHidden())
        return;
    const std::string command = item->command();
    // The state is brought up to date first: the switches flip it.
    validateMenuItem(command, item);
    using ItemAction = void (QVCanvasModule::*)(ui::MenuItem*);
    static const std::pair<const char*, ItemAction> actions[] = {
        {"setZoom:", &QVCanvasModule::setZoom},
        {"setSubViews:", &QVCanvasModule::setSubViews},
        {"setViewMode:", &QVCanvasModule::setViewMode},
        {"setResolution:", &QVCanvasModule::setResolution},
        {"setDynamicResolution:", &QVCanvasModule::setDynamicResolution},
        {"setRenderQuality:", &QVCanvasModule::setRenderQuality},
        {"setViewGamut:", &QVCanvasModule::setViewGamut},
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
    bool done = false;
    for (const auto& entry : actions)
        if (command == entry.first) {
            (this->*entry.second)(item);
            done = true;
            break;
        }
    // Handled apart from the table because the method takes a void pointer, so its type does not
    // match ItemAction.
    if (!done && command == "setViewerDefaultState:") {
        setViewerDefaultState(item);
        done = true;
    }
    // The rest (the render quality window) is the module view's command.
    if (!done && _moduleView)
        _moduleView->perform(command, item);
    // The click has left the chosen item selected in the pop-up. Choosing the dynamic entry, for
    // example, must not replace the resolution in the title, so the selections are set again from
    // the states.
    updateHeaderPopUps();
}

// The wish is remembered even when the module is too low to show the strip, so the mini timeline
// appears by itself once the layout finds room. Data is reloaded only on showing.
void QVCanvasModule::setShowsMiniTimeline(bool show)
{
    if (show == _showsMiniTimeline)
        return;
    _showsMiniTimeline = show;
    layoutCanvasAndMiniTimeline();
    if (_timeline && show)
        _timeline->reloadData();
}

void QVCanvasModule::registerCommands(ui::View& view)
{
    // The pop-up menus' items and the key commands reach the module along
    // the responder chain of the viewer that has the keyboard.
    using ItemAction = void (QVCanvasModule::*)(ui::MenuItem*);
    const std::pair<const char*, ItemAction> itemActions[] = {
        {"setZoom:", &QVCanvasModule::setZoom},
        {"setSubViews:", &QVCanvasModule::setSubViews},
        {"setViewMode:", &QVCanvasModule::setViewMode},
        {"setResolution:", &QVCanvasModule::setResolution},
        {"setDynamicResolution:", &QVCanvasModule::setDynamicResolution},
        {"setRenderQuality:", &QVCanvasModule::setRenderQuality},
        {"setViewGamut:", &QVCanvasModule::setViewGamut},
    };
    // Command name and method are copied into the closures because the table is local to this call
    // while the closures stay with the view.
    for (const auto& entry : itemActions) {
        const std::string command = entry.first;
        const ItemAction action = entry.second;
        // The sender arrives as a void pointer and is cast without a check, so these commands must
        // be sent by a menu item or with null. The methods in the table return on null.
        view.addCommand(
            command, [this, action](void* sender) { (this->*action)(static_cast<ui::MenuItem*>(sender)); },
            [this, command](ui::MenuItem* item) { return validateMenuItem(command, item); });
    }
    // The camera items: the scene cameras' items of a camera menu are sent
    // to the module.
    view.addCommand(
        "selectCamera:",
        [this](void* sender) {
            // The item's tag is the camera type, and the change of camera is animated.
            if (auto* item = static_cast<ui::MenuItem*>(sender))
                selectCamera(static_cast<std::uint32_t>(item->tag()), true);
        },
        [this](ui::MenuItem* item) { return validateMenuItem("selectCamera:", item); });
    using Action = void (QVCanvasModule::*)();
    const std::pair<const char*, Action> actions[] = {
        {"zoomInKeepCentered", &QVCanvasModule::zoomInKeepCentered},
        {"zoomOutKeepCentered", &QVCanvasModule::zoomOutKeepCentered},
        {"zoomToOneHundred", &QVCanvasModule::zoomToOneHundred},
        {"zoomToFitInWindow", &QVCanvasModule::zoomToFitInWindow},
    };
    // These act on the active viewer without looking at the sender, so a key command may send them
    // with anything. They are added without a validator.
    for (const auto& entry : actions) {
        const Action action = entry.second;
        view.addCommand(entry.first, [this, action](void*) { (this->*action)(); });
    }
    view.addCommand(
        "setCustomRenderQuality:",
        [this](void*) {
            // The render quality window for the current document; OK there
            // re-renders the viewers with its settings.
            QVDocument* document = qv_currentQVDocument();
            if (!document)
                return;
            QVRenderQualityController window;
            if (window.openDialog(document))
                viewOptionsChanged();
        },
        [this](ui::MenuItem* item) { return validateMenuItem("setCustomRenderQuality:", item); });
    // The canvas's own switch of the HUD.
    view.addCommand("toggleHUD:", [this](void* sender) { toggleMiniInspector(sender); });
    view.addCommand("toggleMiniInspector:", [this](void* sender) { toggleMiniInspector(sender); });
    view.addCommand(
        "transformPoints:", [this](void* sender) { transformPoints(sender); },
        [this](ui::MenuItem* item) { return validateMenuItem("transformPoints:", item); });
}

// Connects the module to the document once its view is in a window. The same call arrives for
// other modules, so everything past the base class is limited to this one.
void QVCanvasModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    if (&module != this)
        return;
    QVDocument* document = qv_currentQVDocument();
    if (!document || !_canvasView)
        return;
    // The views need frames before the timeline loads its data and the viewers are built.
    layoutCanvasAndMiniTimeline();
    if (_timeline) {
        _timeline->setWindowDocument(qv_currentDocument());
        _timeline->reloadData();
    }
    if (_timebar) {
        // The time bar snaps to the mini timeline's bars too and marks the
        // frames the RAM cache holds.
        _timebar->setDocument(document);
        _timebar->setSnapsDelegate(_timeline.get());
        _timebar->setCacheDisplayManager(cacheDisplayManager());
        _timebar->setLivesInCanvas(true);
    }
    // setSubViewLayout does nothing without a canvas state, so the state is fetched first. This
    // first call builds the viewers even though the layout number equals the stored one, because
    // no view is active yet.
    _canvasState = document->getCanvasState();
    setSubViewLayout(static_cast<int>(_canvasState->getLayout()));
    // A manager that holds cached frames hears the document again (a module
    // installed anew after its removal).
    cacheDisplayManager()->updateSetup();
    // While the active state mirrors the headset the viewers keep their camera; otherwise each
    // viewer goes to the camera kept in its own state, without animation.
    QVViewerState* state = activeViewerState();
    if (!(state && state->getMirrorHMD()))
        for (QVGLViewer* viewer : viewers())
            if (QVViewerState* own = getViewerStateForView(viewer))
                viewer->selectCamera(static_cast<int>(own->getCameraType()), false);
    // Spreads the active viewer's field setting over all four viewer states, so they agree from
    // the start.
    if (QVViewerState* active = activeViewerState())
        setDoRenderFields(active->getRenderFields());
    updateViewOptions();
    setFullScreenControlState();
    // The tool bar's two controls, from the view and the shape lists (the
    // tools' names and tips come from tools the active viewer makes), shown
    // by the window's toolbar.
    buildToolControls();
    updateToolbarState();
    if (QVToolbarModule* toolbar = qv_toolbarModule())
        toolbar->installToolControls();
    // Registered once: a module installed a second time without removal still holds its token and
    // does not hear each notice twice.
    if (!_paneObserver)
        _paneObserver = rt::NotificationCenter::defaultCenter().addObserver(
            kNtfyPaneVisibilityChanged, nullptr, [this](const rt::Notification&) { qv_paneVisibilityChanged(); });
    if (!_resignKeyObserver)
        _resignKeyObserver = rt::NotificationCenter::defaultCenter().addObserver(
            ui::Window::kDidResignKey, nullptr, [this](const rt::Notification& note) {
                // The registration names no window and so hears of every one that loses the
                // keyboard. Only the window that holds this module's view counts, and a notice
                // without an object is ignored.
                if (_moduleView && note.object && note.object == static_cast<const void*>(_moduleView->window()))
                    doResignKeyWindow();
            });
}

// Undoes the installation when this module, the one around it or the window's root module goes
// away; for other modules only the base class acts. The order matters: playback and tools still
// need the active viewer, so it is let go last.
void QVCanvasModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    const bool concerned = &module == this || &module == supermodule() ||
                           (windowController() && &module == windowController()->rootModule());
    if (concerned) {
        // Runs first because pause finds the viewer through the active view. It also restarts the
        // cache timer and may restart the tool timer, which is why both are stopped after it and
        // not before.
        pause(nullptr);
        if (_activeView)
            _activeView->stopDisplayTimer();
        // The cache display manager itself is kept. It stops polling and stops hearing the
        // document, and updateSetup in moduleViewWasInstalled connects it again.
        if (_pCacheDisplayManager) {
            _pCacheDisplayManager->stopTimer();
            _pCacheDisplayManager->removeFromQVObserver();
        }
        // The tools end with the window: the current one finishes its work
        // on the document, and neither keeps the viewer it acted for.
        stopToolTimer();
        QVDocument* document = qv_currentQVDocument();
        // Both tools drop their pointers to the viewer before they are released, since another
        // owner may still hold them. Only the current tool is told to end its work; the last one
        // is no longer in use.
        for (std::shared_ptr<QVTool>* tool : {&_pCurrentTool, &_pLastTool}) {
            if (!*tool)
                continue;
            if (tool == &_pCurrentTool)
                (*tool)->endWithDocument(document);
            (*tool)->setViewerView(nullptr);
            (*tool)->setViewDelegate(nullptr);
            (*tool)->setHostDelegate(nullptr);
            tool->reset();
        }
        setActiveView(nullptr);
        stopObservingPanes();
        // The time bar was given the mini timeline and the document by plain pointer, so both are
        // taken back here.
        if (_timebar) {
            _timebar->setSnapsDelegate(nullptr);
            _timebar->setDocument(nullptr);
        }
    }
    QVProViewModule::moduleViewWillBeRemoved(module);
}

void QVCanvasModule::setSubViewLayout(int layout)
{
    // The state of the viewer active now: none before the first layout is
    // built, so that each new viewer keeps the camera it chose on showing.
    QVViewerState* previous = _activeView ? activeViewerState() : nullptr;
    // Read before the old viewers go, since setActiveView(nullptr) below ends the link to the
    // previous state.
    const std::uint32_t cameraType = previous ? previous->getCameraType() : 0;
    const bool mirroring = previous && previous->getMirrorHMD();
    if (!_canvasState || !_canvasView)
        return;
    // The same layout is skipped only when a view is already active. Without one the viewers still
    // have to be built.
    if (static_cast<std::uint32_t>(layout) == _canvasState->getLayout() && _activeView)
        return;
    // Marks the canvas view as rebuilding until the matching call near the end. A return added
    // between the two would leave the mark set.
    _canvasView->setIsRebuilding(true);
    // A curve being drawn does not survive the rebuild: the curve tools give
    // way to the edit tool first.
    if (_pCurrentTool) {
        const KWUUID current = _pCurrentTool->getClassID();
        for (const char* curveTool : {"QVBezierTool", "QVBSplineTool", "QVBezierMaskTool", "QVBSplineMaskTool"})
            if (current == QVToolClassID(curveTool)) {
                setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true);
                break;
            }
    }
    // Lets go of the old viewer, pausing it if it plays, before the canvas view replaces its
    // subviews.
    setActiveView(nullptr);
    // Gets the new layout together with the stored active position and the old layout, so the
    // stored layout must not be overwritten before this call.
    ui::View* active = _canvasView->setSubViewLayoutForCanvas(layout, static_cast<int>(_canvasState->getActiveView()),
                                                              static_cast<int>(_canvasState->getLayout()));
    _canvasState->setLayout(static_cast<std::uint32_t>(layout));
    auto* viewer = dynamic_cast<QVGLViewer*>(active);
    if (viewer && viewer->window())
        viewer->window()->makeFirstResponder(viewer);
    setActiveView(viewer);

    // Going to a single view, the new viewer takes over the camera of the viewer that was active,
    // so the user keeps looking through the same one. In the other layouts each viewer returns to
    // the camera in its own state. Headset mirroring suppresses both.
    if (layout == 1 && previous) {
        if (!mirroring && _activeView)
            _activeView->selectCamera(static_cast<int>(cameraType), false);
    } else {
        QVViewerState* now = activeViewerState();
        if (!(now && now->getMirrorHMD()))
            for (QVGLViewer* each : viewers())
                if (QVViewerState* own = getViewerStateForView(each))
                    each->selectCamera(static_cast<int>(own->getCameraType()), false);
    }
    _canvasView->setIsRebuilding(false);
    // The zoom and the other pop-ups describe the active viewer, which is a different one now, so
    // they are read again before the change is announced.
    updateZoomPopup();
    updateHeaderPopUps();
    if (QVDocument* document = qv_currentQVDocument())
        document->postNotification(kToolOrLayoutChanged);
}

// Counts as the single layout until a canvas state exists.
int QVCanvasModule::getSubViewLayout() const { return _canvasState ? static_cast<int>(_canvasState->getLayout()) : 1; }

void QVCanvasModule::setSubViews(ui::MenuItem* item)
{
    if (item)
        setSubViewLayout(static_cast<int>(item->tag()));
}

// Makes a viewer the one that commands, tools and transport act on. Passing null lets the current
// one go; a viewer that is not among the canvas view's subviews also ends up as null.
void QVCanvasModule::setActiveView(QVGLViewer* viewer)
{
    // Done while the old view is still the active one, because pause stops the viewer it finds
    // there. After the switch the old viewer would play on.
    if (_activeView && _activeView.get() != viewer && isPlaying())
        pause(nullptr);
    // The caller passes a plain pointer, so shared ownership is taken from the matching subview.
    // The active viewer then stays alive even if the canvas view drops it.
    std::shared_ptr<QVGLViewer> kept;
    if (viewer && _canvasView)
        for (const auto& sub : _canvasView->subviews())
            if (sub.get() == viewer)
                kept = std::dynamic_pointer_cast<QVGLViewer>(sub);
    _activeView = std::move(kept);
    // The tools act for the active view: the current and the last tool are
    // handed to it, with the object delegates they edit through.
    if (_activeView) {
        handToolsToActiveView();
        // A canvas starts with the edit tool: clicks select, right clicks
        // open the context menu.
        if (!_pCurrentTool)
            setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, false);
    }
    setViewModePopUpControlGlyph();
    updateHeaderPopUps();
    // The position is saved so that a later layout can make the same place active again. A view
    // that is no longer placed gives a negative position and leaves the saved one alone.
    if (_activeView && _canvasView && _canvasState) {
        const int position = _canvasView->positionOfSubview(_activeView.get());
        if (position >= 0)
            _canvasState->setActiveView(static_cast<std::uint32_t>(position));
    }
    // The headset follows the active view.
    if (_activeView)
        _activeView->setActiveViewInHMD();
}

// Points the current and the last tool at the active viewer. Both are handled because the last
// tool can become current again.
void QVCanvasModule::handToolsToActiveView()
{
    QVGLViewer* viewer = _activeView.get();
    if (!viewer)
        return;
    auto* host = static_cast<HKHostDelegate*>(viewer);
    auto* view = static_cast<HKViewDelegate*>(viewer);
    for (QVTool* tool : {_pCurrentTool.get(), _pLastTool.get()}) {
        // A tool that already acts for this viewer is passed over, so repeated calls do not set
        // its delegates again.
        if (!tool || tool->viewDelegate() == view)
            continue;
        tool->setViewerView(viewer);
        tool->setViewDelegate(view);
        tool->setHostDelegate(host);
        // Only object delegates of this kind carry a host and view of their own; they must move
        // along with the tool, or edits would go through the former viewer.
        if (auto* object = dynamic_cast<QVOSCObjectDelegate*>(tool->objectDelegate()))
            object->setHostDelegate(host, view);
    }
}

// Lists the subviews that are viewers, leaving out any other kind of view. The pointers are not
// owning and are meant for use at once: a rebuilt layout replaces the views behind them.
std::vector<QVGLViewer*> QVCanvasModule::viewers() const
{
    std::vector<QVGLViewer*> out;
    if (_canvasView)
        for (const auto& sub : _canvasView->subviews())
            if (auto* viewer = dynamic_cast<QVGLViewer*>(sub.get()))
                out.push_back(viewer);
    return out;
}

// Finds the state by where the viewer stands in the layout. Without an active view the stored
// position is used, and before the canvas has been set up the document's first state answers, so
// with a document there is an answer at any time.
QVViewerState* QVCanvasModule::activeViewerState() const
{
    QVDocument* document = qv_currentQVDocument();
    if (!document)
        return nullptr;
    if (!_canvasView || !_canvasState)
        return document->getViewerState(0);
    const int layout = static_cast<int>(_canvasState->getLayout());
    const int index = _activeView ? _canvasView->viewIndexFromCanvasLayout(layout, _activeView.get())
                                  : _canvasView->viewIndexAtPosition(layout, static_cast<int>(_canvasState->getActiveView()));
    return document->getViewerState(static_cast<std::uint32_t>(index));
}

// Unlike activeViewerState there is no fallback here: without a document, canvas view or canvas
// state the result is null, so callers never change the state of a viewer they did not ask about.
QVViewerState* QVCanvasModule::getViewerStateForView(const ui::View* viewer) const
{
    QVDocument* document = qv_currentQVDocument();
    if (!document || !_canvasView || !_canvasState)
        return nullptr;
    const int index = _canvasView->viewIndexFromCanvasLayout(static_cast<int>(_canvasState->getLayout()), viewer);
    return document->getViewerState(static_cast<std::uint32_t>(index));
}

// ---------------------------------------------------------------------------
// Notifications

void QVCanvasModule::notify(std::uint32_t flags)
{
    QVDocument* document = qv_currentQVDocument();
    // The flag is set before postLoad is called, so a notification raised during the load does not
    // start it again. It stays unset while there is no document, and the next notification tries
    // again.
    if (!_donePostLoad && document) {
        _donePostLoad = true;
        if (!document->isPostLoadDone())
            document->postLoad();
    }
    QVScene* s = scene();
    // The mask is 0x8000, 0x1000, 0x10 and 0x8 taken together. Plain time changes do not reach the
    // audio check.
    if ((flags & 0x9018) && s)
        followSceneAudio(*s, flags);
    // View options changed elsewhere (the View menu, the key commands): the
    // header's pop-ups follow.
    if (flags & kViewOptionsChanged)
        updateHeaderPopUps();
    // The GL context current on entry is current again on return.
    const Rasterine::SavedContext savedContext;
    if (_timebar) {
        _timebar->notify(flags);
        // Bits 0x1 and 0x2 are the time changes; the same mask returns below for the frame text
        // and for redrawing the mini timeline.
        if (flags & 0x3)
            _timebar->updateRectInPlayhead();
    }
    if (flags & 0x3) {
        if (s)
            updateFrameText(s->getCurrentTime());
        // An Option-scrub of the time bar is heard through the active viewer.
        if (_activeView && _timebar)
            _activeView->scrubAudio(_timebar->scrubbingAudio());
    }
    if (flags & 0x20) {
        // A selection change makes the edit tool current unless the change
        // asked otherwise (once); an edit tool already current stays.
        if (_updateToolOnSelectionChanged) {
            if (!dynamic_cast<QVEditTool*>(_pCurrentTool.get()) && _activeView)
                setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true);
        } else {
            _updateToolOnSelectionChanged = true;
        }
    }
    // The viewers' onscreen controls follow the selection and the tool: a
    // cleared control selection first, then the controls made again, then
    // their selection.
    if (flags & 0x10000000)
        for (QVGLViewer* viewer : viewers())
            viewer->clearSelectionInOSC();
    // Making the controls again can be held back with _inhibitOSCUpdate. The selection step below
    // still runs in that case.
    if ((flags & 0x80040) && !_inhibitOSCUpdate)
        for (QVGLViewer* viewer : viewers())
            viewer->updateOnScreenControls();
    if (flags & 0x80b0)
        for (QVGLViewer* viewer : viewers())
            viewer->onScreenControlsSelectionChanged();
    // The tool bar follows the view options (0x8), the objects (0x10), the
    // selection (0x20, 0x80, 0x8000), the tool (0x40) and the controls
    // (0x80000); no other flag.
    if (flags & 0x880f8u)
        updateToolbarState();
    // The mini timeline follows the selection, the objects and the time.
    if (_timeline && (flags & 0x9ef8)) {
        if (flags & 0x30)
            _timeline->updateSelection();
        _timeline->reloadData();
        if (flags & 0x1800)
            _timeline->timeDisplayRangeModified();
    }
    // A mere change of time needs a redraw but no reload, which keeps playback and scrubbing
    // light.
    if (_timeline && (flags & 0x3))
        _timeline->setNeedsDisplay();
    if ((flags & 0x10) && s)
        s->has3DObjects(true);
    // The time bars' record of the RAM cache: a recheck of the current frame
    // after a time change, polling after edits.
    notifyCacheDisplay(flags);
}

void QVCanvasModule::followSceneAudio(QVScene& s, std::uint32_t flags)
{
    QVGLViewer* viewer = activeView();
    if (!viewer)
        return;
    // The canvas plays the scene's sound while its master track is on.
    bool wanted = false;
    // Only the first master track counts. A scene without one is silent, just as with a muted or
    // disabled track.
    auto master = s.begin_t<QVAudioMasterTrack>();
    if (master != s.end_t<QVAudioMasterTrack>() && *master)
        wanted = !(*master)->getMute() && (*master)->isEnabled();
    const bool changed = viewer->playAudio() != wanted;
    if (changed)
        viewer->setPlayAudio(wanted);
    // Looks at the sound again only while playing. A notice of 0x8 alone is left out unless the
    // sound was just switched, since view options seldom concern it: 0x8000 or 0x10 updates, 0x8
    // does not, and 0x8 after a mute change does.
    if (viewer->isPlaying() && ((flags & 0x1810) || !(flags & 0x8) || changed))
        viewer->updateAudioPlayback();
}

void QVCanvasModule::postNotification(std::uint32_t flags, bool updateToolOnSelectionChanged)
{
    // Stored before the posting, so that notify already finds the caller's wish when this
    // selection change arrives. Other notifications leave the flag as it was.
    if (flags & 0x20)
        _updateToolOnSelectionChanged = updateToolOnSelectionChanged;
    if (QVDocument* document = qv_currentQVDocument())
        document->postNotification(flags);
}

// ---------------------------------------------------------------------------
// Time

void QVCanvasModule::setCurrentTime(const CMTime& time)
{
    // The viewers' current time is the scene's.
    QVScene* shown = scene();
    const CMTime current = shown ? shown->getCurrentTime() : kCMTimeZero;
    // Setting the time already shown does nothing, so no notification goes out and no render is
    // asked for.
    if (CMTimeCompare(time, current) == 0)
        return;
    // The viewers move first. By the time the document's listeners hear of the change, viewers and
    // scene hold the same time.
    for (QVGLViewer* viewer : viewers())
        viewer->setCurrentTime(time);
    QVDocument* document = qv_currentQVDocument();
    QVScene* s = scene();
    if (!s)
        return;
    s->setCurrentTime(time);
    document->postNotification(kCurrentTimeChanged);
    if (isPlaying()) {
        // While playing the text is held back: with the last update at 10.0 s, a call at 10.1 s
        // returns and one at 10.25 s writes. When not playing, every change is shown. pause writes
        // the text itself, so the last frame does not depend on this interval.
        const double now = _clock ? _clock() : wallClock();
        if (!(now - _lastFrameTextUpdateTime > kFrameTextInterval))
            return;
        _lastFrameTextUpdateTime = now;
    }
    updateFrameText(time);
}

void QVCanvasModule::updateFrameText(const CMTime& time)
{
    QVScene* s = scene();
    if (!s)
        return;
    // The quotient of the two times in seconds lands a hair below a whole
    // frame for many frames (0.2 s over 1/30 s is 5.9999…), which the time
    // field would show as the frame before: a quotient within a millionth
    // of a whole frame is that frame.
    double frame = CMTimeGetSeconds(time) / CMTimeGetSeconds(s->getFrameDuration());
    // A frame duration of zero makes the quotient infinite or not a number, and such a value is
    // not rounded. A quotient of 5.9999999 becomes 6, while 5.5 stays as it is and shows a time
    // between two frames.
    if (std::isfinite(frame) && std::fabs(frame - std::round(frame)) < 1e-6)
        frame = std::round(frame);
    if (QVToolbarModule* toolbar = qv_toolbarModule())
        toolbar->updateCurrentFrameTextField(frame);
    if (QVToolbarModule* toolbar = qv_secondaryToolbarModule())
        toolbar->updateCurrentFrameTextField(frame);
}

// Redraws at the time already set and posts nothing, for changes that affect the picture but not
// the time.
void QVCanvasModule::updateDisplayAtCurrentFrame()
{
    for (QVGLViewer* viewer : viewers())
        viewer->updateDisplayAtCurrentFrame();
    if (QVScene* s = scene())
        updateFrameText(s->getCurrentTime());
    if (_timebar)
        _timebar->setNeedsDisplay();
}

bool QVCanvasModule::isScrubbingInTimebar() const { return _timebar && _timebar->isScrubbing(); }

// ---------------------------------------------------------------------------
// Maximise button and other operations

void QVCanvasModule::setFullScreenControlState()
{
    // The module may stand in a window with another kind of controller. The panels then count as
    // hidden and the button shows as selected.
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    bool sidesShown = false;
    if (controller) {
        WGViewModule* library = controller->mainLibraryInspectorContainerModule();
        WGViewModule* layers = controller->mainLayerAudioContainerModule();
        QVMainTimingModule* timing = controller->mainTimingModule();
        // The timing panel counts only if it can be collapsed from this module, because a panel
        // that has to stay could never let the button show the maximised state.
        sidesShown = (library && library->isVisible()) || (layers && layers->isVisible()) ||
                     (timing && timing->isVisible() && timing->canBeCollapsed(this));
    }
    _canvasFullscreenControl->setSelected(!sidesShown, 0);
}

// The usage record is written after the toggle and reports the button's state from then.
void QVCanvasModule::fullscreenSegmentedControlAction(void* sender)
{
    if (auto* controller = dynamic_cast<QVProjectWindowController*>(windowController()))
        controller->togglePlayerMode(sender);
    char detail[64];
    std::snprintf(detail, sizeof detail, "%d", _canvasFullscreenControl->isSelectedForSegment(0) ? 1 : 0);
    QVMsgTracerLogUIUsage("Full Screen Button", "Canvas", detail);
}

void QVCanvasModule::showAlert(const std::map<std::string, std::string>& alert)
{
    _lastAlert = alert;
    // Keys that are absent from the map give an empty text, so a caller may leave out any of the
    // three.
    auto text = [&](const char* key) {
        auto it = alert.find(key);
        return KWString(it != alert.end() ? it->second.c_str() : "");
    };
    // A sheet on the module's own window (the main window while the module
    // shows in none).
    QVErrorDialogHelper(text("title"), text("info"), text("ok"))
        .beginAlertSheet(_moduleView ? _moduleView->window() : nullptr);
}

void QVCanvasModule::startProgressSpinner() { _progressIndicator->startAnimation(nullptr); }
void QVCanvasModule::stopProgressSpinner() { _progressIndicator->stopAnimation(nullptr); }
bool QVCanvasModule::isProgressSpinnerAnimating() const { return _progressIndicator->isAnimating(); }

// Does nothing without a document or an undo manager. redoAction works the same way.
void QVCanvasModule::undoAction()
{
    if (QVObjCDocument* document = qv_currentDocument(); document && document->undoManager())
        document->undoManager()->undo();
}

void QVCanvasModule::redoAction()
{
    if (QVObjCDocument* document = qv_currentDocument(); document && document->undoManager())
        document->undoManager()->redo();
}

void QVCanvasModule::resetAnticipateROI()
{
    for (QVGLViewer* viewer : viewers())
        viewer->resetAnticipateROI();
}

void QVCanvasModule::postRedisplayToSubViews()
{
    for (QVGLViewer* viewer : viewers())
        viewer->postRedisplay(true);
}

// Forwarded operations.
void QVCanvasModule::selectCamera(std::uint32_t type, bool animate)
{
    // From here on many methods pass straight to the active viewer and do nothing without one, so
    // commands may arrive before the canvas is set up.
    if (_activeView)
        _activeView->selectCamera(static_cast<int>(type), animate);
}
void QVCanvasModule::isolateObject(QVSceneNode* node)
{
    if (_activeView)
        _activeView->isolateObject(node);
}
void QVCanvasModule::resetCamera(void* sender)
{
    if (_activeView)
        _activeView->resetCamera();
}
void QVCanvasModule::selectNextCamera(void* sender)
{
    if (_activeView)
        _activeView->selectNextCamera();
}
void QVCanvasModule::selectCurrentCamera(void* sender)
{
    if (_activeView)
        _activeView->selectCurrentCamera();
}
void QVCanvasModule::frameAll(void* sender)
{
    if (_activeView)
        _activeView->frameAll();
}
void QVCanvasModule::frameObject(void* sender)
{
    if (_activeView)
        _activeView->frameObject();
}
void QVCanvasModule::setZoom(double zoom, double centerX, double centerY)
{
    if (_activeView)
        _activeView->setZoom(zoom, KWVector2<float>(static_cast<float>(centerX), static_cast<float>(centerY)));
}
// Zero means that there is no active viewer, so it must not be used as a factor or divisor without
// a test.
double QVCanvasModule::getZoom() const { return _activeView ? _activeView->getZoom() : 0; }
void QVCanvasModule::fitInWindow()
{
    if (_activeView)
        _activeView->fitInWindow();
}
void QVCanvasModule::zoomToOneHundred()
{
    if (_activeView)
        _activeView->zoomToOneHundred();
}
void QVCanvasModule::zoomToFitInWindow()
{
    if (_activeView)
        _activeView->zoomToFitInWindow();
}
void QVCanvasModule::zoomInKeepCentered()
{
    if (_activeView)
        _activeView->zoomInKeepCentered();
}
void QVCanvasModule::zoomOutKeepCentered()
{
    if (_activeView)
        _activeView->zoomOutKeepCentered();
}

void QVCanvasModule::enableExposeAllLayers()
{
    if (_activeView)
        _activeView->enableExposeAllLayers();
}
void QVCanvasModule::enableExposeLayers()
{
    if (_activeView)
        _activeView->enableExposeLayers();
}
void QVCanvasModule::enableExposeAllObjects()
{
    if (_activeView)
        _activeView->enableExposeAllObjects();
}
void QVCanvasModule::enableExposeObjects()
{
    if (_activeView)
        _activeView->enableExposeObjects();
}

// Zero means that the action is not an expose command. validateMenuItem relies on this and uses
// the word itself as the condition of its last cases but one.
std::uint32_t QVCanvasModule::exposeWordOf(const std::string& action)
{
    // The words the viewer opens expose with.
    if (action == "enableExposeAllLayers:")
        return 0x004;
    if (action == "enableExposeLayers:")
        return 0x006;
    if (action == "enableExposeAllObjects:")
        return 0x100;
    if (action == "enableExposeObjects:")
        return 0x102;
    return 0;
}
// The viewer that could play, whether or not it is playing now: the active one, provided it shows
// a scene. The transport methods ask isPlaying separately.
QVGLViewer* QVCanvasModule::playingView() const
{
    QVGLViewer* viewer = activeView();
    return viewer && viewer->getScene() ? viewer : nullptr;
}

void QVCanvasModule::setDidPreroll(bool didPreroll)
{
    if (QVGLViewer* viewer = activeView())
        viewer->setDidPreroll(didPreroll);
}

bool QVCanvasModule::isPlaying() const
{
    // The active viewer's; a module whose viewer shows no scene (it has not
    // joined a window) keeps the transport's state alone.
    if (QVGLViewer* viewer = playingView())
        return viewer->isPlaying();
    // startedPlaying and pause keep this flag, and it is consulted only when no viewer can answer.
    return _playing;
}
void QVCanvasModule::invalidatePendingRenders()
{
    for (QVGLViewer* viewer : viewers())
        viewer->invalidatePendingRenders();
}
void QVCanvasModule::updateRenderManager()
{
    for (QVGLViewer* viewer : viewers())
        viewer->updateRenderManager();
}

// ---------------------------------------------------------------------------
// Zoom menu

long QVCanvasModule::zoomTagForScale(std::int32_t base, double scale)
{
    // The entry 12 stands for 12.5 percent, so doubled it becomes 25 and not 24. The other bases
    // double exactly, and other scales are cut down to whole percentages: 25 at a scale of 0.5
    // gives 12.
    if (scale == 2)
        return base == 12 ? 25 : 2L * base;
    return static_cast<long>(base * scale);
}

void QVCanvasModule::setZoom(ui::MenuItem* item)
{
    QVViewerState* state = activeViewerState();
    if (!item || !state)
        return;
    state->setKeepCentered(true);
    const long tag = item->tag();
    // The fit item is tested before the sign of the tag, so it works whatever number its tag has.
    // It does not set the zoom mode here.
    if (tag == kZoomFitTag) {
        zoomToFitInWindow();
        updateZoomPopup();
        return;
    }
    state->setZoomMode(1);
    // A negative tag is no percentage, so the zoom itself stays and only the pop-up is put right
    // again.
    if (tag < 0) {
        updateZoomPopup();
        return;
    }
    // The tag is in percent and the viewer takes a factor, so 100 becomes 1.
    setZoom(static_cast<double>(tag) * 0.01, 0, 0);
    updateZoomPopup();
}

// Chooses the zoom item to show from the current camera's zoom and names the custom and fit items
// to match. A percentage that stands in the menu wins, then the fit item if the view is fitted,
// then the custom item.
void QVCanvasModule::updateZoomPopup()
{
    QVViewerState* state = activeViewerState();
    if (!state)
        return;
    const double z = state->getPanZoomSettings(state->getCameraType()).zoom;
    // The small addition makes up for binary fractions: 0.29 times 100 comes out just under 29 and
    // would be cut to 28. A real fraction is still dropped, so 0.634 gives 63.
    const long p = static_cast<long>(std::floor(z * 100 + 1e-7));
    const std::string fit = QVLocalizedString("Canvas View Menu Fit").toUTF8();
    ui::MenuItem* fitItem = _zoomMenu->itemWithTag(kZoomFitTag);
    ui::MenuItem* custom = _zoomMenu->itemWithTag(kZoomCustomTag);
    ui::MenuItem* match = nullptr;
    for (const auto& item : _zoomMenu->items())
        if (item->tag() > 0 && item->tag() == p)
            match = item.get();
    ui::MenuItem* separator = nullptr;
    for (const auto& item : _zoomMenu->items())
        if (item->isSeparator() && item->tag() == kZoomCustomSeparatorTag)
            separator = item.get();
    // On a match the custom entry goes away and the fit item has its plain name, even if the view
    // happens to be fitted at that percentage.
    if (match) {
        _zoomSelection = match;
        _zoomCustomShown = false;
        fitItem->setTitle(fit);
        _zoomFitRegularLength = fit.size();
    } else {
        // At a zoom of 0.634 the custom item reads "63%". If the view is fitted, the fit item is
        // the one selected and carries the value in its title; otherwise the custom item is.
        custom->setTitle(percent(p));
        _zoomCustomShown = true;
        if (_activeView && _activeView->isFitInWindow()) {
            _zoomSelection = fitItem;
            fitItem->setTitle(
                fillFitFormat(QVLocalizedString("Canvas View Menu Fit Value Format").toUTF8(), fit, p));
            _zoomFitRegularLength = fit.size() + 1;
        } else {
            _zoomSelection = custom;
            fitItem->setTitle(fit);
            _zoomFitRegularLength = fit.size();
        }
    }
    // The custom item and the separator above it come and go together, so the menu never ends in a
    // bare line.
    custom->setHidden(!_zoomCustomShown);
    if (separator)
        separator->setHidden(!_zoomCustomShown);
    updateHeaderPopUps();
}

// Rewrites the percentages for another scale, from the stored bases and in item order. A scale of
// 2 gives 25, 50, 100 and so on up to 3200, and a scale of 1 brings back the first values.
void QVCanvasModule::updateZoomPopupTags(float scale)
{
    std::size_t k = 0;
    for (const auto& item : _zoomMenu->items()) {
        // Leaves out the fit and custom items and the separator, so the count k moves only with
        // the percentages and stays in step with _zoomMenuTags.
        if (item->tag() <= 0 || item->isSeparator())
            continue;
        if (k >= _zoomMenuTags.size())
            break;
        const long tag = zoomTagForScale(_zoomMenuTags[k++], scale);
        item->setTag(tag);
        item->setTitle(percent(tag));
    }
    updateHeaderPopUps();
}

// ---------------------------------------------------------------------------
// View modes, resolution, quality, gamut

const char* QVCanvasModule::viewModeGlyph(std::uint32_t mode)
{
    // A mode past the end of the table gets the first glyph, so a state with an unknown mode still
    // has something to show.
    return mode < std::size(kViewModeGlyphs) ? kViewModeGlyphs[mode] : kViewModeGlyphs[0];
}

void QVCanvasModule::markViewModeItems()
{
    QVViewerState* state = activeViewerState();
    // Without a state all marks are cleared. Otherwise exactly the items whose tag is the current
    // mode are on, which also removes the mark of the mode before.
    for (const auto& item : _viewModeMenu->items())
        setOn(*item, state && item->tag() == static_cast<long>(state->getViewMode()));
}

void QVCanvasModule::setViewMode(ui::MenuItem* item)
{
    QVViewerState* state = activeViewerState();
    if (!item || !state)
        return;
    // Only the active viewer's state changes, so views side by side can show different modes. The
    // redraw is asked for directly and no notification is posted.
    state->setViewMode(static_cast<std::uint32_t>(item->tag()));
    if (_activeView)
        _activeView->postRedisplay(true);
    markViewModeItems();
    setViewModePopUpControlGlyph();
}

void QVCanvasModule::toggleCurrentAlphaViewMode(void*)
{
    QVViewerState* state = activeViewerState();
    if (!state)
        return;
    // The state decides which mode comes next. Marks and glyph are then read back from it and not
    // worked out here.
    state->toggleCurrentAlphaViewMode();
    if (_activeView)
        _activeView->postRedisplay(true);
    markViewModeItems();
    setViewModePopUpControlGlyph();
}

void QVCanvasModule::setViewModePopUpControlGlyph()
{
    // Asks for the active view first, since activeViewerState would otherwise answer for the
    // stored position or the first state, although no viewer is shown.
    QVViewerState* state = _activeView ? activeViewerState() : nullptr;
    if (!state)
        return;
    _viewModeGlyph = viewModeGlyph(state->getViewMode());
    // Until the glyphs are drawn in the pop-up, it shows the mode's name.
    updateHeaderPopUps();
}

void QVCanvasModule::setResolution(ui::MenuItem* item)
{
    if (!item)
        return;
    // The viewer takes the mode before the notice goes out, so listeners that read the state see
    // the new value.
    setResolutionMode(static_cast<std::uint32_t>(item->tag()));
    viewOptionsChanged();
    updateHeaderPopUps();
}

void QVCanvasModule::setDynamicResolution(ui::MenuItem* item)
{
    if (!item)
        return;
    // The new value comes from the item's own mark, so the mark has to be current when this is
    // called. performHeaderMenuItem validates the item first for this reason.
    item->setState(flipped(item));
    if (_activeView)
        _activeView->setDynamicResolutionMode(item->state() == ui::ControlState::on);
    viewOptionsChanged();
}

void QVCanvasModule::setResolutionMode(std::uint32_t mode)
{
    if (_activeView)
        _activeView->setResolutionMode(mode);
}

std::uint32_t QVCanvasModule::getResolutionMode() const
{
    QVViewerState* state = activeViewerState();
    return state ? state->getResolutionMode() : 0;
}

// Sets the quality and the switches that go with it. Quality 0 turns all three off, 2 turns on
// shape antialiasing alone, and 6 turns on all three. hasCustomRenderQuality checks the same
// pairs, so a rule changed here must be changed there.
void QVCanvasModule::applyRenderQuality(QVViewerState& state, int quality)
{
    state.setRenderQuality(static_cast<std::uint32_t>(quality));
    state.setTextRenderQuality(static_cast<std::uint32_t>(quality));
    state.setHighQualityResampling(quality == 6);
    state.setShapeAntialiasing(quality != 0);
    state.set3DIntersectionAntialiasing(quality == 6);
}

bool QVCanvasModule::hasCustomRenderQuality(const QVViewerState& state)
{
    // Takes the text quality as the reference and asks whether the three switches are what
    // applyRenderQuality would have set. Text quality 2 with high quality resampling on, for
    // example, counts as custom.
    const std::uint32_t q = state.getTextRenderQuality();
    return state.getHighQualityResampling() != (q == 6) || state.getShapeAntialiasing() != (q != 0) ||
           state.get3DIntersectionAntialiasing() != (q == 6);
}

void QVCanvasModule::setRenderQuality(ui::MenuItem* item)
{
    if (item)
        setRenderQVQuality(static_cast<int>(item->tag()));
}

void QVCanvasModule::setRenderQVQuality(int quality)
{
    QVDocument* document = qv_currentQVDocument();
    if (!document)
        return;
    // The quality goes into all four viewer states, including those of views the present layout
    // does not show, so a later change of layout keeps it.
    for (std::uint32_t i = 0; i < 4; ++i)
        if (QVViewerState* state = document->getViewerState(i))
            applyRenderQuality(*state, quality);
    viewOptionsChanged();
}

std::uint32_t QVCanvasModule::getRenderQuality() const
{
    QVViewerState* state = activeViewerState();
    return state ? state->getRenderQuality() : 0;
}

void QVCanvasModule::setViewGamut(ui::MenuItem* item)
{
    QVScene* s = scene();
    // The gamut belongs to the scene, so it holds for every viewer. Choosing the present one
    // causes no redraw.
    if (!item || !s || item->tag() == s->getViewGamut())
        return;
    s->setViewGamut(static_cast<KWColorGamutValue>(item->tag()));
    postRedisplayToSubViews();
}

int QVCanvasModule::getViewGamut() const
{
    QVScene* s = scene();
    return s ? s->getViewGamut() : 0;
}

int QVCanvasModule::getSanitizedViewGamut() const
{
    QVScene* s = scene();
    return s ? s->getSanitizedViewGamut() : 0;
}

// ---------------------------------------------------------------------------
// Overlay and onscreen-control options, display switches

void QVCanvasModule::setOSCOption(ui::MenuItem* item)
{
    QVViewerState* state = activeViewerState();
    // The tag is used as a shift count on a 32-bit word, so anything outside 0 to 31 is refused.
    if (!item || !state || item->tag() < 0 || item->tag() >= 32)
        return;
    // Flips the stored bit whatever mark the item shows: tag 4 is the mask 0x10, which turns
    // options of 0x10 into 0 and back.
    state->setOSCOptions(state->getOSCOptions() ^ (1u << item->tag()));
    if (_activeView) {
        _activeView->updateOnScreenControls();
        _activeView->postRedisplay(true);
    }
}

void QVCanvasModule::setOverlayOption(ui::MenuItem* item)
{
    QVViewerState* state = activeViewerState();
    if (!item || !state)
        return;
    // The new value is the opposite of the stored bit, not of the item's mark, so a stale mark
    // does no harm here.
    setOverlayOption(static_cast<int>(item->tag()), !hasBit(state->getOverlayOptions(), item->tag()));
}

void QVCanvasModule::setOverlayOption(int bit, bool on)
{
    // The active viewer switches the overlay and keeps the option bit.
    if (!_activeView || !activeViewerState() || bit < 0 || bit >= 32)
        return;
    _activeView->setOverlayOption(bit, on);
    _activeView->postRedisplay(true);
}

void QVCanvasModule::setOverlayOptionForAllViews(int bit, bool on)
{
    if (bit < 0 || bit >= 32)
        return;
    // The viewers shown switch the overlay; every viewer state keeps the bit.
    for (QVGLViewer* viewer : viewers())
        viewer->setOverlayOption(bit, on);
    // There are four states but perhaps fewer viewers. Writing all of them means a viewer that
    // appears with another layout starts with the same setting.
    if (QVDocument* document = qv_currentQVDocument())
        for (std::uint32_t i = 0; i < 4; ++i)
            if (QVViewerState* state = document->getViewerState(i)) {
                // Bit 3 gives the mask 0x8: switching on turns 0x5 into 0xd, and switching off
                // turns 0xd back into 0x5. The other options stay as they are.
                const std::uint32_t mask = 1u << bit;
                state->setOverlayOptions(on ? state->getOverlayOptions() | mask : state->getOverlayOptions() & ~mask);
            }
}

void QVCanvasModule::viewOptionsChanged()
{
    if (QVDocument* document = qv_currentQVDocument())
        document->postNotification(kViewOptionsChanged);
}

// Shared by the display toggles: flips the item's mark, hands the new value to every viewer shown
// and announces it once. The parameter is a plain function pointer, so the lambdas passed in can
// not capture anything.
void QVCanvasModule::toggleDisplaySwitch(ui::MenuItem* item, void (*apply)(QVGLViewer&, bool))
{
    if (!item)
        return;
    item->setState(flipped(item));
    const bool on = item->state() == ui::ControlState::on;
    for (QVGLViewer* viewer : viewers())
        apply(*viewer, on);
    viewOptionsChanged();
}

void QVCanvasModule::toggleShowMotionBlur(ui::MenuItem* item)
{
    toggleDisplaySwitch(item, [](QVGLViewer& v, bool on) { v.setShowMotionBlur(on); });
    // The item has been flipped by now, so its mark is the new value and only switching on is
    // recorded.
    if (item && item->state() == ui::ControlState::on)
        QVMsgTracerLogFeatureUsage("Motion Blur", nullptr);
}
void QVCanvasModule::toggleShowFrameBlending(ui::MenuItem* item)
{
    toggleDisplaySwitch(item, [](QVGLViewer& v, bool on) { v.setShowFrameBlending(on); });
}
void QVCanvasModule::toggleShowLighting(ui::MenuItem* item)
{
    toggleDisplaySwitch(item, [](QVGLViewer& v, bool on) { v.setShowLighting(on); });
}
void QVCanvasModule::toggleShowShadows(ui::MenuItem* item)
{
    toggleDisplaySwitch(item, [](QVGLViewer& v, bool on) { v.setShowShadows(on); });
}
void QVCanvasModule::toggleShowReflection(ui::MenuItem* item)
{
    toggleDisplaySwitch(item, [](QVGLViewer& v, bool on) { v.setShowReflection(on); });
}
void QVCanvasModule::toggleShowDepthOfField(ui::MenuItem* item)
{
    toggleDisplaySwitch(item, [](QVGLViewer& v, bool on) { v.setShowDepthOfField(on); });
    if (item && item->state() == ui::ControlState::on)
        QVMsgTracerLogFeatureUsage("3D", "Depth of Field");
}
void QVCanvasModule::toggleUseDropZones(ui::MenuItem* item)
{
    toggleDisplaySwitch(item, [](QVGLViewer& v, bool on) { v.setUseDropZones(on); });
}
void QVCanvasModule::toggleShowRenderFields(ui::MenuItem* item)
{
    toggleDisplaySwitch(item, [](QVGLViewer& v, bool on) { v.setShowRenderFields(on); });
}

// This getter and those after it answer for the active viewer, and give false when there is no
// state to ask.
bool QVCanvasModule::getShowFrameBlending() const
{
    QVViewerState* s = activeViewerState();
    return s && s->getShowFrameBlending();
}
bool QVCanvasModule::getShowLighting() const
{
    QVViewerState* s = activeViewerState();
    return s && s->getShowLighting();
}
bool QVCanvasModule::getShowShadows() const
{
    QVViewerState* s = activeViewerState();
    return s && s->getShowShadows();
}
bool QVCanvasModule::getShowReflection() const
{
    QVViewerState* s = activeViewerState();
    return s && s->getShowReflection();
}
bool QVCanvasModule::getShowDepthOfField() const
{
    QVViewerState* s = activeViewerState();
    return s && s->getShowDepthOfField();
}
bool QVCanvasModule::getDoRenderFields() const
{
    QVViewerState* s = activeViewerState();
    return s && s->getRenderFields();
}

// Writes to the four states directly, not through the viewers as the toggles do, and so also
// reaches views that are not shown.
void QVCanvasModule::setDoRenderFields(bool on)
{
    if (QVDocument* document = qv_currentQVDocument())
        for (std::uint32_t i = 0; i < 4; ++i)
            if (QVViewerState* state = document->getViewerState(i))
                state->setRenderFields(on);
    viewOptionsChanged();
}

void QVCanvasModule::showToolInfo(ui::MenuItem* item)
{
    QVViewerState* state = activeViewerState();
    if (!item || !state)
        return;
    // Takes the mark as it stands without flipping it, unlike the toggles above. The sender has to
    // have set the item to the wanted state before.
    state->setShowToolInfo(item->state() == ui::ControlState::on);
    // The view under the pointer hears of it as of a pointer move, so its
    // tool info shows (or goes) without waiting for one.
    if (ui::Application* app = ui::Application::shared()) {
        const ui::Point pointer = app->backend().pointerLocation();
        for (QVGLViewer* viewer : viewers()) {
            ui::Window* w = viewer ? viewer->window() : nullptr;
            if (!w)
                continue;
            // The pointer is in screen coordinates, so the window's origin is subtracted: a
            // pointer at (500, 300) over a window at (100, 50) is at (400, 250) in it. The viewer
            // then converts that to its own coordinates for the test.
            const ui::Point inWindow{pointer.x - w->frame().minX(), pointer.y - w->frame().minY()};
            if (!viewer->bounds().contains(viewer->convertFromWindow(inWindow)))
                continue;
            ui::Event moved;
            moved.type = ui::EventType::mouseMoved;
            moved.locationInWindow = inWindow;
            // A move event is made up and passed to the viewer's handler for changed flags. The
            // first viewer under the pointer gets it and the search ends.
            viewer->flagsChanged(moved);
            break;
        }
    }
    postRedisplayToSubViews();
}

KWColorSpaceHandle QVCanvasModule::getColorSpaceForViewGamut() const
{
    return KWGetGamutColorSpace(static_cast<KWColorGamutValue>(getSanitizedViewGamut()));
}

// Flips the mark and stores it for the active viewer alone; the notice then tells the others that
// view options have changed.
void QVCanvasModule::compensateAspectRatio(ui::MenuItem* item)
{
    QVViewerState* state = activeViewerState();
    if (!item || !state)
        return;
    item->setState(flipped(item));
    state->setCompensateAspectRatio(item->state() == ui::ControlState::on);
    viewOptionsChanged();
}

void QVCanvasModule::setViewerDefaultState(void*)
{
    if (QVViewerState* state = activeViewerState())
        state->setViewerDefaultState();
    viewOptionsChanged();
}

// Brings marks, zoom and pop-ups in line with the current states, for use after the document or
// layout has been set up.
void QVCanvasModule::updateViewOptions()
{
    markViewModeItems();
    const long layout = getSubViewLayout();
    for (const auto& item : _subviewMenu->items())
        setOn(*item, item->tag() == layout);
    updateZoomPopup();
    updateHeaderPopUps();
}

bool QVCanvasModule::validateMenuItem(ui::MenuItem& item) { return validateMenuItem(item.command(), &item); }

// Does two jobs in one pass: it sets the item's mark from the present state and returns whether
// the command is available. Most cases only mark and fall through to true at the end; those that
// can be unavailable return on their own. An unknown command counts as available and keeps its
// mark.
bool QVCanvasModule::validateMenuItem(const std::string& action, ui::MenuItem* menuItem)
{
    // Lets callers ask by name alone. The marks then go to this temporary item and are lost, and
    // its tag has not been set.
    ui::MenuItem scratch("", action);
    ui::MenuItem& item = menuItem ? *menuItem : scratch;
    const long tag = item.tag();
    // Options read as off without an active view, although activeViewerState could still find a
    // state.
    QVViewerState* state = _activeView ? activeViewerState() : nullptr;
    QVScene* s = scene();
    const bool has3D = s && s->has3DObjects(false);
    auto mark = [&](bool on) { setOn(item, on); };

    if (action == "record:") {
        mark(s && s->getSettings().getAnimateFlag());
    } else if (action == "togglePlayMode:") {
        mark(QVPreferenceManager::Instance()->getPlayMode() == 1);
    } else if (action == "compensateAspectRatio:") {
        mark(state && state->getCompensateAspectRatio());
    } else if (action == "showToolInfo:") {
        mark(state && state->getShowToolInfo());
    } else if (action == "transformPoints:") {
        mark(false);
        return _activeView && _activeView->canEnableTransformPoints();
    } else if (action == "toggleUseDropZones:") {
        mark(state && state->getUseDropZones());
    } else if (action == "toggleShowMotionBlur:" || action == "showMotionBlur:") {
        mark(state && state->getShowMotionBlur());
    } else if (action == "setViewMode:") {
        mark(state && tag == static_cast<long>(state->getViewMode()));
    } else if (action == "toggleCurrentAlphaViewMode:") {
        mark(false);
    } else if (action == "setResolution:") {
        mark(state && tag == static_cast<long>(state->getResolutionMode()));
    } else if (action == "setDynamicResolution:") {
        mark(state && state->getDynamicResolution());
    } else if (action == "setRenderQuality:") {
        // Fixed qualities are marked only while the three switches agree with them, so either one
        // of them or the custom item is marked, but not both.
        mark(state && tag == static_cast<long>(state->getTextRenderQuality()) && !hasCustomRenderQuality(*state));
    } else if (action == "setCustomRenderQuality:") {
        mark(state && hasCustomRenderQuality(*state));
    } else if (action == "setViewGamut:") {
        item.setEnabled(true);
        mark(s && tag == s->getViewGamut());
    } else if (action == "toggleShowRenderFields:" || action == "toggleDoRenderFields:") {
        mark(state && state->getRenderFields());
    } else if (action == "toggleShowFrameBlending:" || action == "showFrameBlending:") {
        mark(state && state->getShowFrameBlending());
    } else if (action == "toggleShowLighting:" || action == "showLighting:") {
        mark(state && state->getShowLighting());
    } else if (action == "toggleShowShadows:" || action == "showShadows:") {
        mark(state && state->getShowShadows());
    } else if (action == "toggleShowReflection:" || action == "showReflection:") {
        mark(state && state->getShowReflection());
    } else if (action == "toggleShowDepthOfField:" || action == "showDepthOfField:") {
        // Depth of field is unavailable when the scene does not support it, and then it is not
        // marked even if the viewer's switch is on.
        const bool supported = s && s->isDepthOfFieldSupported();
        mark(supported && state && state->getShowDepthOfField());
        if (!supported)
            return false;
        // Camera types from 11 up are looked up as nodes of the scene. If the node is not a
        // camera, the item is unavailable. The scene is known to exist here, since support was
        // confirmed through it.
        if (state && state->getCameraType() >= 11) {
            if (!dynamic_cast<QVCamera*>(s->getNode(state->getCameraType())))
                return false;
        }
    } else if (action == "setOSCOption:") {
        mark(state && hasBit(state->getOSCOptions(), tag));
    } else if (action == "setOverlayOption:") {
        mark(state && hasBit(state->getOverlayOptions(), tag));
        // These overlays need 3D objects in the scene. They keep their mark without them, so the
        // setting can be seen although it can not be changed.
        if (tag == 8 || tag == 9 || tag == 11 || tag == 13 || tag == 14 || tag == 15)
            return has3D;
        // Not available while video output is on. Otherwise it is available when there is no
        // camera or when the camera crops.
        if (tag == 12) {
            if (_activeView && _activeView->isVideoOutputEnabled())
                return false;
            KWPtr<VxCamera> camera = _activeView ? _activeView->QVGLViewerBase::getCamera() : KWPtr<VxCamera>();
            return !camera || camera->getCrop();
        }
    } else if (action == "toggleSnapping:") {
        mark(state && state->isSnapping());
    } else if (action == "selectCamera:") {
        const bool mirrored = state && state->getMirrorHMD();
        // While the headset is mirrored, the entry with tag 8 takes the mark from the camera's own
        // entry, so the two are never marked together.
        auto isCurrent = [&](long t) {
            return state && ((t == static_cast<long>(state->getCameraType()) && !mirrored) || (t == 8 && mirrored));
        };
        // The first item of a camera menu brings the whole menu up to the
        // scene's cameras (choosing one goes to this module), then marks
        // the current camera's item.
        ui::Menu* cameraMenu = nullptr;
        // Only the item with tag 0 sets off this work, so a menu is rebuilt once per validation
        // and not once for each camera. The main menu is searched first, then the menus of this
        // module.
        if (tag == 0 && menuItem) {
            ui::Application* application = ui::Application::shared();
            cameraMenu = menuHolding(application ? application->mainMenu() : nullptr, menuItem);
            for (ui::Menu* own : {_zoomMenu.get(), _viewModeMenu.get(), _resolutionMenu.get(), _viewMenu.get(),
                                  _subviewMenu.get()})
                if (!cameraMenu)
                    cameraMenu = menuHolding(own, menuItem);
        }
        if (cameraMenu) {
            QVCameraOptionsOverlay::updateCameraMenu(*cameraMenu, s, *this);
            // Marked in a loop of its own because updating the menu may have brought items that
            // have not been validated yet.
            for (const auto& each : cameraMenu->items())
                if (!each->isSeparator() && each->command() == "selectCamera:")
                    setOn(*each, isCurrent(each->tag()));
        }
        mark(isCurrent(tag));
        // Tags 9 and 10 are offered only in a 360 project, even when the scene has 3D objects.
        if ((tag == 9 || tag == 10) && !(s && s->getSettings().is360Project()))
            return false;
        return has3D;
    } else if (action == "resetCamera:" || action == "selectNextCamera:" || action == "selectCurrentCamera:" ||
               action == "frameAll:" || action == "frameObject:" || action == "focusOnObject:") {
        return has3D;
    } else if (const std::uint32_t word = exposeWordOf(action)) {
        // Checked while the active view's expose shows that listing; a
        // second choice closes it.
        const auto* expose = _activeView ? dynamic_cast<const QVExposeOverlay*>(_activeView->getExposeOverlay()) : nullptr;
        // The whole word has to match: the layer listings 0x004 and 0x006 share a bit, and a test
        // for single bits would mark both. An expose that is closing no longer counts.
        mark(expose && expose->isEnabled() && !expose->isDisabling() && expose->flags() == word);
        return _activeView != nullptr && s != nullptr;
    } else if (action == "dummyToDisableMenuItem:") {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Positioning

void QVCanvasModule::positionAt(const CMTime& time)
{
    // Asks for a cache manager only if one exists, so moving the playhead does not create one.
    // Caching is allowed again before the time changes.
    if (QVCacheManager* cache = QVCacheManager::existingInstance())
        cache->inhibit(false);
    setCurrentTime(time);
}

void QVCanvasModule::goToStart(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    // The modifier is read before playback stops. With it held, the start of the play range is the
    // goal instead of the start of the whole scene.
    const bool shift = _modifierFlags & 0x20000;
    stopPause();
    positionAt(shift ? s->getPlayRange().start : s->getTimeRange().start);
}

void QVCanvasModule::goToEnd(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    const CMTime frame = s->getFrameDuration();
    const bool shift = _modifierFlags & 0x20000;
    stopPause();
    const KWTimeRange& range = shift ? s->getPlayRange() : s->getTimeRange();
    // The end of a range is the first time after it, so the last visible frame is one frame
    // earlier: a range from 0 of 10 s at 30 frames a second leads to 299/30 s.
    positionAt(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), frame));
}

// Always goes to the start of the whole scene and does not look at the modifier keys, unlike
// goToStart.
void QVCanvasModule::gotoHeadOfProject()
{
    QVScene* s = scene();
    if (!s)
        return;
    stopPause();
    positionAt(s->getTimeRange().start);
}

void QVCanvasModule::gotoTailOfProject()
{
    QVScene* s = scene();
    if (!s)
        return;
    stopPause();
    const KWTimeRange& range = s->getTimeRange();
    positionAt(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), s->getFrameDuration()));
}

void QVCanvasModule::jogFrameBy(double frames)
{
    QVScene* s = scene();
    if (!s)
        return;
    stopPause();
    const CMTime current = s->getCurrentTime(); // the viewers' current time
    const CMTime frame = s->getFrameDuration();
    CMTime target = KW_CMTimeSaferAdd(current, s->getTimeForFrame(frames));
    // Lands on a whole frame when the time lies between two. From frame 2.4 a step forward gives
    // 3.4 and then 3, and a step back gives 1.4 and then 2, so a step from in between stops at the
    // nearest frame in its direction.
    target = frames < 0 ? KW_CMTimeCeilingToSampleDuration(target, frame) : KW_CMTimeFloorToSampleDuration(target, frame);
    // Clamped to the last frame first and to zero second. A scene shorter than one frame makes the
    // last frame negative, and the second test then still ends at zero.
    const CMTime last = KW_CMTimeSaferSubtract(s->getTimeRange().duration, frame);
    if (CMTimeCompare(target, last) > 0)
        target = last;
    if (CMTimeCompare(target, kCMTimeZero) < 0)
        target = kCMTimeZero;
    positionAt(target);
}

// ---------------------------------------------------------------------------
// The transport

QVAudioMasterTrack* QVCanvasModule::masterAudioTrack() const
{
    // The first master track found, or null when the scene is missing or has none. Callers test
    // the result before they mute or read it.
    QVScene* s = scene();
    if (!s)
        return nullptr;
    auto master = s->begin_t<QVAudioMasterTrack>();
    return master != s->end_t<QVAudioMasterTrack>() ? *master : nullptr;
}

bool QVCanvasModule::isMuted(const QVAudioMasterTrack& track) { return track.getMute(); }

void QVCanvasModule::setMuted(QVAudioMasterTrack& track, bool muted) { track.setMute(muted); }

void QVCanvasModule::stopPause()
{
    // The loop mode goes back first, so that an interrupted play-around does not leave its own
    // mode behind.
    restoreLoopModeFromPlayAround();
    for (QVGLViewer* viewer : viewers())
        viewer->stopPause();
    // A module without a viewer that plays keeps the transport's state alone.
    if (!playingView() && _playing)
        pause(nullptr);
}

void QVCanvasModule::setPlayForward(bool forward)
{
    for (QVGLViewer* viewer : viewers())
        viewer->setPlayForward(forward);
}

bool QVCanvasModule::isPlayingForward() const
{
    // Without a viewer the direction counts as forward.
    QVGLViewer* viewer = activeView();
    return !viewer || viewer->isPlayingForward();
}

void QVCanvasModule::setPlayMode(int mode)
{
    for (QVGLViewer* viewer : viewers())
        viewer->setPlayMode(mode);
}

int QVCanvasModule::getPlayMode() const
{
    QVGLViewer* viewer = activeView();
    // Without a viewer the stored preference answers, which setPlayModeEverywhere keeps equal to
    // the viewers' mode.
    return viewer ? viewer->getPlayMode() : QVPreferenceManager::Instance()->getPlayMode();
}

// Viewers, preference and loop button change together. Changing one alone would let getPlayMode
// give different answers with and without a viewer.
void QVCanvasModule::setPlayModeEverywhere(int mode)
{
    setPlayMode(mode);
    QVPreferenceManager::Instance()->setPlayMode(mode);
    if (QVToolbarModule* toolbar = qv_toolbarModule())
        toolbar->updateLoopButton();
}

void QVCanvasModule::restoreLoopModeFromPlayAround()
{
    QVScene* s = scene();
    if (!s)
        return;
    // Only a play-around gives anything back: the other operations post
    // nothing (typing the time already shown changes nothing).
    if (s->getSavedPlayMode() == -1)
        return;
    // The saved mode is used before it is cleared, and cleared before the notice is posted, so a
    // listener that comes back here finds nothing left to do.
    setPlayModeEverywhere(s->getSavedPlayMode());
    s->setSavedPlayMode(-1);
    if (QVDocument* document = s->getDocument())
        document->postNotification(0x1000);
}

// Records that playback runs: in this module, as a flag on the scene and on the play buttons of
// both toolbars. pause undoes each of these and lets the cache timer run again.
void QVCanvasModule::startedPlaying()
{
    _playing = true;
    if (QVScene* s = scene())
        s->setFlag(kPlayingSceneFlag);
    // The time bars' cached frames are not polled while playing.
    if (_pCacheDisplayManager)
        _pCacheDisplayManager->stopTimer();
    if (QVToolbarModule* toolbar = qv_toolbarModule())
        toolbar->updatePlayButton();
    if (QVToolbarModule* toolbar = qv_secondaryToolbarModule())
        toolbar->updatePlayButton();
}

void QVCanvasModule::play(void*)
{
    // The tool's timer rests during playback; pause starts it again if the current tool asks for a
    // refresh interval.
    stopToolTimer();
    restoreLoopModeFromPlayAround();
    QVGLViewer* viewer = _performPlaySelector(&QVGLViewer::doPlay);
    // Without a viewer nothing renders; the transport keeps its state.
    if (!viewer || viewer->isPlaying())
        startedPlaying();
}

void QVCanvasModule::playFromStart(void*)
{
    stopToolTimer();
    restoreLoopModeFromPlayAround();
    QVGLViewer* viewer = _performPlaySelector(&QVGLViewer::doPlayFromStart);
    // Normally the viewer moves to the start itself. The scene is fetched only when no viewer can
    // play, and then the time is set here.
    QVScene* s = viewer ? nullptr : scene();
    if (s)
        setCurrentTime(s->getPlayRange().start);
    if (!viewer || viewer->isPlaying())
        startedPlaying();
}

void QVCanvasModule::playAround(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    stopToolTimer();
    // An earlier play-around has to give its mode back before the preference is read below.
    // Otherwise the loop mode it had set would be saved as if the user had chosen it.
    restoreLoopModeFromPlayAround();
    const CMTime head = s->headOfSelectedObjects();
    const CMTime tail = s->tailOfSelectedObjects();
    const CMTime length = KW_CMTimeSaferSubtract(tail, head);
    // A selection without a valid or nonzero length gives no range to play, so the play range is
    // used.
    if (CMTIME_IS_VALID(length) && length.value != 0)
        s->setPlayAroundRange(KWTimeRange(head, length));
    else
        s->setPlayAroundRange(s->getPlayRange());
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    // Saved before the next line overwrites the preference. The value lasts until
    // restoreLoopModeFromPlayAround gives it back.
    s->setSavedPlayMode(prefs->getPlayMode());
    setPlayModeEverywhere(1);
    QVGLViewer* viewer = _performPlaySelector(&QVGLViewer::doPlayFromStart);
    if (viewer && viewer->isPlaying()) {
        startedPlaying();
    } else {
        // Playback did not start, so the loop mode is taken back at once.
        setPlayModeEverywhere(s->getSavedPlayMode());
    }
}

// Runs one of the viewer's play methods and returns the viewer that was asked, or null if none can
// play. A result that is not null does not mean that playback began, so the callers ask the
// viewer.
QVGLViewer* QVCanvasModule::_performPlaySelector(void (QVGLViewer::*selector)())
{
    QVGLViewer* viewer = playingView();
    if (viewer && selector)
        (viewer->*selector)();
    return viewer;
}

void QVCanvasModule::togglePlayPause(void* sender)
{
    restoreLoopModeFromPlayAround();
    if (isPlaying())
        pause(sender);
    else
        play(sender);
}

void QVCanvasModule::playOrStop(bool forward)
{
    restoreLoopModeFromPlayAround();
    // The direction is set before playback starts, so the first frame already goes the right way.
    // If it is already playing, only the direction changes.
    setPlayForward(forward);
    if (!isPlaying())
        play(nullptr);
}

void QVCanvasModule::togglePlayMode(void*)
{
    restoreLoopModeFromPlayAround();
    // The preference and every viewer hold the same mode; the preference is
    // the one kept between runs.
    setPlayModeEverywhere((QVPreferenceManager::Instance()->getPlayMode() + 1) % 2);
}

// Stops playback and undoes what startedPlaying set. It is also called when nothing plays, for
// instance on removal, and then simply sets the same state again.
void QVCanvasModule::pause(void*)
{
    // Kept in a local variable, since the same viewer supplies the paused time at the end.
    QVGLViewer* active = playingView();
    if (active)
        active->doPause();
    restoreLoopModeFromPlayAround();
    _playing = false;
    QVScene* s = scene();
    if (s)
        s->resetFlag(kPlayingSceneFlag);
    if (_pCacheDisplayManager)
        _pCacheDisplayManager->resumeTimer();
    // Only tools that ask for regular refreshing get their timer back.
    if (_pCurrentTool && _pCurrentTool->getRefreshInterval() > 0.0)
        startToolTimer();
    if (s)
        updateFrameText(s->getCurrentTime());
    if (QVToolbarModule* toolbar = qv_toolbarModule())
        toolbar->updatePlayButton();
    if (QVToolbarModule* toolbar = qv_secondaryToolbarModule())
        toolbar->updatePlayButton();
    updateInfoBarFrameRate();
    if (active && s) {
        // All views and the scene agree on the paused frame.
        const CMTime paused = active->getCurrentTime();
        for (QVGLViewer* viewer : viewers())
            if (viewer != active)
                viewer->setCurrentTime(paused);
        s->setCurrentTime(paused);
    }
}

bool QVCanvasModule::isRecording() const
{
    QVScene* s = scene();
    return s && s->getSettings().getAnimateFlag();
}

void QVCanvasModule::record(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    // While playing the switch changes only where recording while playing
    // is allowed.
    if (!isPlaying() || s->testFlag(0x1)) {
        if (QVDocument* document = s->getDocument())
            document->postNotification(kRecordSwitchChanged);
        s->getSettings().setAnimateFlag(!s->getSettings().getAnimateFlag());
    }
    // Updated even when the switch was refused, so that a button which changed its look on the
    // click goes back to the true state.
    if (QVToolbarModule* toolbar = qv_toolbarModule())
        toolbar->updateRecordButton();
    if (QVToolbarModule* toolbar = qv_secondaryToolbarModule())
        toolbar->updateRecordButton();
}

void QVCanvasModule::muteButtonPressed(void*)
{
    // The master track's mute channel flips, as one undo step of its own.
    if (QVAudioMasterTrack* track = masterAudioTrack(); track && !track->isLocked()) {
        // Has to come before the change, so that the undo step holds the old mute value. A locked
        // track gets neither the step nor the change.
        if (QVChannelObjectRootBase* root = track->getRootChannel())
            root->addToUndo(&track->getMuteChannel(), KWString());
        setMuted(*track, !isMuted(*track));
        if (QVDocument* document = qv_currentQVDocument())
            document->postNotification(kViewOptionsChanged);
    }
}

void QVCanvasModule::goToStartControlAction(void* sender)
{
    goToStart(sender);
    QVMsgTracerLogUIUsage("Go To Start Button", "Canvas", "");
}

void QVCanvasModule::previousNextFrameSegmentedControlAction(int segment)
{
    // Segment 1 steps forward and any other segment steps back by one frame.
    jogFrameBy(segment == 1 ? 1 : -1);
    QVMsgTracerLogUIUsage(segment == 1 ? "Next Frame Button" : "Previous Frame Button", "Canvas", "");
}

void QVCanvasModule::startEndSegmentedControlAction(int segment)
{
    if (segment == 1)
        goToEnd(nullptr);
    else
        goToStart(nullptr);
    QVMsgTracerLogUIUsage(segment == 1 ? "Go To End Button" : "Go To Start Button", "Canvas", "");
}

void QVCanvasModule::playRecordSegmentedControlAction(void* sender)
{
    // Needs no call to restore the loop mode, since pause and play each do that themselves.
    if (isPlaying())
        pause(sender);
    else
        play(sender);
    QVMsgTracerLogUIUsage("Play Pause Button", "Canvas", "");
}

void QVCanvasModule::loopSegmentedControlAction(void* sender)
{
    togglePlayMode(sender);
    char detail[64];
    // Read after the toggle, so the record shows the mode now in force.
    std::snprintf(detail, sizeof detail, "%d", getPlayMode() == 1 ? 1 : 0);
    QVMsgTracerLogUIUsage("Loop Button", "Canvas", detail);
}

void QVCanvasModule::muteSegmentedControlAction(void* sender)
{
    muteButtonPressed(sender);
    // The detail is the button's state, selected while the sound is on: the
    // master track's state, or without one what the toolbar's own mute
    // button (the only sender) shows.
    QVAudioMasterTrack* track = masterAudioTrack();
    // Cast without a check and used only when there is no master track, so the sender must be a
    // segmented control or null.
    const auto* button = static_cast<const WGSegmentedControl*>(sender);
    const bool on = track ? !isMuted(*track) : button && button->isSelectedForSegment(0);
    char detail[64];
    std::snprintf(detail, sizeof detail, "%d", on ? 1 : 0);
    QVMsgTracerLogUIUsage("Mute Button", "Canvas", detail);
}

void QVCanvasModule::recordControlAction(void* sender)
{
    record(sender);
    char detail[64];
    // Asked after the switch, so a refused change while playing is recorded with the state that
    // remained.
    std::snprintf(detail, sizeof detail, "%d", isRecording() ? 1 : 0);
    QVMsgTracerLogUIUsage("Record Button", "Canvas", detail);
}

QVToolbarModule* QVCanvasModule::qv_toolbarModule() const
{
    // Null when the window has another kind of controller or none, which is why each caller tests
    // the result. The secondary toolbar below is found in the same way.
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller ? controller->mainToolbarModule() : nullptr;
}

QVToolbarModule* QVCanvasModule::qv_secondaryToolbarModule() const
{
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller ? controller->secondaryToolbarModule() : nullptr;
}

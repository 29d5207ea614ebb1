// Drops onto the canvas and the three on-demand overlays, on an offscreen
// window: the drop rectangle's size from what is dragged, the drop record,
// expose's layout, listing and picking, the drop zones' and highlights'
// gating, and the viewer's orbit.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Viewer/QVDropZonesOverlay.h>
#include <Talvex/Viewer/QVExposeOverlay.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVObjectHighlightOverlay.h>

#include <kernwell/KWBitmap.h>

#include <Vantrix/VxSimpleCamera.h>

#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <paneline/QVUIComponents.h>
#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qvcanvasdropstest {

using namespace qvcommandtest;

/// A 1280 × 720 project in an 800 × 600 viewer at zoom 1, film (0, 0) at the
/// view's centre.
class CanvasDropTest : public SceneCommandTest {
protected:
    // Runs after the fixture's members are built, so the loop, backend and window exist here. The
    // viewer gets its document and state before it joins the window, and the camera and zoom are
    // settled last, because joining the window changes the camera.
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        // The component table is one instance shared by the whole test program. The size check
        // keeps a second test in the same run from registering the core components again.
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // The paste list's board is shared state, so it is emptied here and again in TearDown. A
        // test then starts without what an earlier one left, even if that one ended early.
        QVPasteList::freePasteBoard();
        QVSceneSettings& settings = scene->getSettings();
        settings.width = 1280;
        settings.height = 720;
        settings.pixelAspectRatio = 1.0;
        // The filmback has the project's size, 1280 × 720, so one film unit is one project pixel.
        // The film coordinates the tests expect rest on this together with zoom 1.
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(1280, 720));
        camera->setCrop(true);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        state()->setCompensateAspectRatio(false);
        state()->setOverlayOptions(0);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(window.getDocument());
        viewer->setViewerState(state());
        uiWindow.contentView()->addSubview(viewer);
        // Joining the window looked through the scene's (absent) active
        // camera: back to the fixture's camera, film = world at z = 0.
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        // The offset places the project frame's lower left corner, film (-640, -360), at view
        // (-240, -60). View is therefore film plus (400, 300). With window y running down over a
        // height of 600, window (500, 200) is view (500, 400) and film (100, 100).
        viewer->setZoom(1.0, 400.0 - 640.0, 300.0 - 360.0);
    }
    // Undoes what SetUp and the tests put into shared places. The viewer leaves its window while
    // both still exist. The expose clock is cleared because tests install a lambda that refers to
    // a local variable, and the main loop because the installed one dies with this fixture.
    void TearDown() override
    {
        viewer->removeFromSuperview();
        viewer.reset();
        QVPasteList::freePasteBoard();
        QVExposeOverlay::setClock(nullptr);
        rt::MainLoop::install(nullptr);
    }
    // The viewer and the tests work on this same state object, the document's state number 0. A
    // switch set through it is seen by the viewer without being passed on.
    QVViewerState* state() { return window.getDocument()->getViewerState(0); }

    /// A footage item of a w × h test clip of n frames with pixel aspect par
    /// (no file behind it when missing).
    QVFootage* footage(const char* name, std::uint32_t w, std::uint32_t h, std::uint64_t n, double par,
                       bool missing = false)
    {
        // The name serves both as the item's name and as the URL its clip is registered under. Two
        // items of one test therefore need different names, or the second clip would be registered
        // under the first one's URL.
        auto* item = make<QVFootage>(kFootageClass, name);
        if (!missing) {
            const KWURL url{KWString(name)};
            auto clip = std::make_shared<FLTestClip>(url);
            clip->setVideo(w, h, n);
            clip->setPixelAspectRatio(par);
            // The clip has to be registered before openURL, which finds it by this URL; no file is
            // read. With missing set, the whole step is skipped and the item stays without media.
            FLMediaManager::getInstance().registerClip(url, clip);
            // An EXPECT and not an ASSERT: googletest's ASSERT macros return without a value,
            // which a function returning a pointer cannot do. The item is returned even when
            // opening failed.
            EXPECT_EQ(item->openURL(url), 0) << name;
        }
        return item;
    }
    /// Puts the objects on board as a paste list (the list owns them).
    static void lend(rt::Pasteboard& board, const std::vector<QVSceneNode*>& nodes)
    {
        // The list is a local that is written to the board before it goes out of scope, so tests
        // keep only the board. A failed ASSERT here leaves just this helper; the calling test runs
        // on with whatever the board holds.
        QVPasteList list;
        for (QVSceneNode* node : nodes)
            list.append(new QVPasteEntry(node, node->getSerializer(), nullptr, KWString(), KWString(),
                                         kQVPasteEntryOwnsObject));
        ASSERT_TRUE(list.writeToPasteboard(board));
    }
    /// A layer with one w × h image element at (x, y).
    QVGroup* layerWithImage(const char* name, std::uint32_t w, std::uint32_t h, double x, double y)
    {
        // Builds the scene in order: the layer joins the roots, then a one-frame still is added to
        // it, which creates the image element. That element is the layer's first descendant, and
        // tests fetch it the same way. The layer stays at the origin and the element carries the
        // position.
        auto* group = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(group);
        QVFootage* media = footage((std::string(name) + " media").c_str(), w, h, 1, 1.0);
        EXPECT_TRUE(scene->addFootageNode(media, group, KWVector2<float>(0.0f, 0.0f), true, QVScene::kFootageVisual,
                                          kCMTimeZero, kCMTimeNegativeInfinity, 0, nullptr, false, nullptr));
        auto* element = dynamic_cast<QVImageElement*>(*group->begin_descendants());
        EXPECT_NE(element, nullptr) << name;
        if (element) {
            // The element gets its own name, for example "Zone image" for the layer "Zone". The
            // highlight test later expects this text in the roving tip and in the marks.
            element->setName(KWString((std::string(name) + " image").c_str()));
            element->setTranslation(x, y, kCMTimeZero);
        }
        return group;
    }
    static QVCanvasDragSender sender(double x, double y, ui::ModifierFlags flags, rt::Pasteboard* board)
    {
        // Makes the viewer's own drag record directly, without a drag session. The point is in
        // window coordinates with y running down. The board is passed as a bare pointer, so it has
        // to outlive the record.
        QVCanvasDragSender s;
        s.locationInWindow = ui::Point{x, y};
        s.sourceOperationMask = 1; // copy
        s.pasteboard = board;
        s.modifierFlags = flags;
        return s;
    }

    // The order of these members matters, since C++ builds them from top to bottom and destroys
    // them in reverse. The application is built from the loop and the backend, and the window from
    // the application, so moving one above what it uses would hand over an unbuilt object.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window uiWindow{application, ui::Rect(100, 50, 800, 600)};
    KWPtr<VxSimpleCamera> camera;
    std::shared_ptr<QVGLViewer> viewer;
};

// The size is the picture's width times its pixel aspect, and its height, each less 2. With large
// stills scaled to fit, a still first shrinks by k, the smaller of project over picture: 1280 /
// 1920 = 2/3 gives 1280 × 720, so 1278 × 718. A 640 × 360 still has k = 2, which is not applied.
TEST_F(CanvasDropTest, TheDropRectangleIsTheLargestDraggedPictureLessTwo)
{
    struct Row {
        const char* what;
        std::uint32_t w, h;
        std::uint64_t frames;
        double par;
        bool missing, largeStills;
        double wantW, wantH;
    };
    // 1280 × 720 project of square pixels.
    const Row rows[] = {
        {"HD footage, square pixels", 1920, 1080, 30, 1.0, false, false, 1918, 1078},
        {"HD still, large stills off", 1920, 1080, 1, 1.0, false, false, 1918, 1078},
        {"HD still, large stills on: k = 2/3", 1920, 1080, 1, 1.0, false, true, 1278, 718},
        {"HD footage, large stills on: not a still", 1920, 1080, 30, 1.0, false, true, 1918, 1078},
        {"small still, large stills on: k above 1", 640, 360, 1, 1.0, false, true, 638, 358},
        {"pixel aspect 2: twice as wide", 100, 100, 30, 2.0, false, false, 198, 98},
        {"missing media: no rectangle", 1920, 1080, 30, 1.0, true, false, 0, 0},
    };
    int n = 0;
    for (const Row& r : rows) {
        // The preference object is shared and keeps its value from row to row, so each row sets
        // the mode whichever way it needs. Setting it only for the large rows would let one row's
        // mode reach the next.
        QVPreferenceManager::Instance()->setLargeStillsMode(r.largeStills ? QVPreferenceManager::kQVLargeStillsScaleToFit
                                                                                : QVPreferenceManager::kQVLargeStillsKeepSize);
        rt::Pasteboard board("drag-rect");
        // The running number gives each row its own item name, and so its own URL and registered
        // clip, although several rows use the same picture size.
        lend(board, {footage(("rect-" + std::to_string(n++)).c_str(), r.w, r.h, r.frames, r.par, r.missing)});
        viewer->updateDropRectSize(board);
        EXPECT_EQ(viewer->dropRectWidth(), r.wantW) << r.what;
        EXPECT_EQ(viewer->dropRectHeight(), r.wantH) << r.what;
    }
    // Two items: the largest width and the largest height, each less 2.
    QVPreferenceManager::Instance()->setLargeStillsMode(QVPreferenceManager::kQVLargeStillsKeepSize);
    rt::Pasteboard both("drag-rect-two");
    // Width and height are taken separately: 1000 comes from the first item and 500 from the
    // second. The result, 998 × 498, is the shape of neither item.
    lend(both, {footage("wide", 1000, 10, 30, 1.0), footage("tall", 10, 500, 30, 1.0)});
    viewer->updateDropRectSize(both);
    EXPECT_EQ(viewer->dropRectWidth(), 998);
    EXPECT_EQ(viewer->dropRectHeight(), 498);
    // A board without a paste list: no rectangle.
    rt::Pasteboard empty("drag-rect-empty");
    // The viewer still holds 998 × 498 from the board before. The size has to go back to plain 0,
    // neither keeping the old one nor ending at 0 less 2.
    viewer->updateDropRectSize(empty);
    EXPECT_EQ(viewer->dropRectWidth(), 0);
    EXPECT_EQ(viewer->dropRectHeight(), 0);
}

TEST_F(CanvasDropTest, TheDropRecordIsACanvasDropAtTheFilmPointAndCommandAimsAtExpose)
{
    rt::Pasteboard board("drag-record");
    lend(board, {footage("record", 64, 32, 30, 1.0)});
    struct Row {
        const char* what;
        bool expose;
        std::uint32_t kinds;
        std::uint32_t operation;
    };
    // Both rows use a sender whose mask is 1. For the expose row the expected operation is
    // converted from 3, so it does not come from the sender's mask, and the target kinds gain the
    // bits 0x410 on top of the canvas ones.
    const Row rows[] = {
        {"plain", false, kQVDropVisualAndAudio | kQVDropOntoCanvas, NSDragOpToQVDragOpQV(1)},
        {"into expose", true, kQVDropVisualAndAudio | kQVDropOntoCanvas | 0x410, NSDragOpToQVDragOpQV(3)},
    };
    for (const Row& r : rows) {
        // The mode is set directly and the sender carries no modifier keys. This checks the record
        // by itself; how Command switches the mode during a drag is tested further down.
        viewer->setDropIntoExpose(r.expose);
        QVDropTargetInfo info;
        // Window (500, 200) is view (500, 400): film (100, 100) at zoom 1.
        viewer->createDropInfo(info, sender(500, 200, 0, &board));
        EXPECT_EQ(info.scene, scene) << r.what;
        EXPECT_FLOAT_EQ(info.position[0], 100.0f) << r.what;
        EXPECT_FLOAT_EQ(info.position[1], 100.0f) << r.what;
        EXPECT_FALSE(info.placeAtViewCenter) << r.what;
        EXPECT_EQ(info.dropLocation, 1u) << r.what;
        EXPECT_EQ(info.targetKinds, r.kinds) << r.what;
        EXPECT_EQ(info.dragOperation, r.operation) << r.what;
        // Naming the base class in the call picks that class's getCamera and bypasses any
        // override. The record's camera is compared with that one.
        EXPECT_EQ(info.camera, viewer->QVGLViewerBase::getCamera().get()) << r.what;
        EXPECT_EQ(CMTimeCompare(info.dropTime, kCMTimeZero), 0) << r.what;
        // Nothing under the point: the scene's active layer takes the drop.
        EXPECT_EQ(info.target, nullptr) << r.what;
        EXPECT_EQ(info.parent, scene->getActiveLayer()) << r.what;
        // The rectangle was measured once and follows the point.
        EXPECT_EQ(viewer->dropRectWidth(), 62) << r.what;
        EXPECT_EQ(viewer->dropRectCenterX(), 100.0) << r.what;
    }
    viewer->setDropIntoExpose(false);
}

// Goes through the drag calls with a record made by hand, where the sheet is just a flag. The
// width tells whether the board was measured: 0 while refused, 62 after an accepted entry, and 0
// again once the drag has left.
TEST_F(CanvasDropTest, ASheetRefusesEveryDragAndLeavingResetsTheRectangle)
{
    rt::Pasteboard board("drag-sheet");
    lend(board, {footage("sheet", 64, 32, 30, 1.0)});
    QVCanvasDragSender s = sender(400, 300, 0, &board);
    s.windowShowsSheet = true;
    EXPECT_EQ(viewer->draggingEntered(s), 0u);
    EXPECT_EQ(viewer->draggingUpdated(s), 0u);
    EXPECT_FALSE(viewer->prepareForDragOperation(s));
    EXPECT_EQ(viewer->dropRectWidth(), 0) << "nothing happens under a sheet";
    s.windowShowsSheet = false;
    // What this entry returns is not checked, only that it measured the picture. Without it the
    // exit below would have nothing to reset, and its zero would prove nothing.
    viewer->draggingEntered(s);
    EXPECT_EQ(viewer->dropRectWidth(), 62);
    viewer->draggingExited(s);
    EXPECT_EQ(viewer->dropRectWidth(), 0);
    EXPECT_EQ(viewer->dropTargetNode(), nullptr);
}

// The interface's drag session reaches the viewer with its own record: a
// sheet on the viewer's window refuses the drag there too (nothing is
// measured), and once the sheet is gone the same drag is measured again.
TEST_F(CanvasDropTest, ASheetOnTheWindowRefusesTheSessionsDragUntilItCloses)
{
    rt::Pasteboard board("drag-session-sheet");
    lend(board, {footage("session-sheet", 64, 32, 30, 1.0)});
    // The session's record, which names the window and not a sheet flag. senderFor turns it into
    // the viewer's own record, and the overloads taking a ui::DraggingInfo are the ones under test
    // here.
    ui::DraggingInfo info;
    info.pasteboard = &board;
    info.window = &uiWindow;
    info.locationInWindow = ui::Point{400, 300};
    info.sourceOperationMask = ui::kDragOperationCopy;
    ui::Window sheet{application, ui::Rect(0, 0, 200, 100)};
    ASSERT_TRUE(uiWindow.beginSheet(sheet));
    // The flag follows the window's state at the time of the call: the same info gives true while
    // the sheet is up and false after endSheet. A converted record should therefore not be kept
    // across events.
    EXPECT_TRUE(viewer->senderFor(info).windowShowsSheet);
    EXPECT_EQ(viewer->draggingEntered(info), ui::kDragOperationNone);
    EXPECT_EQ(viewer->draggingUpdated(info), ui::kDragOperationNone);
    EXPECT_FALSE(viewer->prepareForDragOperation(info));
    EXPECT_FALSE(viewer->performDragOperation(info));
    EXPECT_EQ(viewer->dropRectWidth(), 0) << "nothing measured under a sheet";
    uiWindow.endSheet(sheet);
    EXPECT_FALSE(viewer->senderFor(info).windowShowsSheet);
    viewer->draggingEntered(info);
    EXPECT_EQ(viewer->dropRectWidth(), 62) << "the 64 × 32 picture less 2, measured again";
    viewer->draggingExited(info);
}

TEST_F(CanvasDropTest, TheInterfacesDragSessionDropsAPasteListOntoTheCanvasAtThePointer)
{
    rt::Pasteboard board("drag-session");
    lend(board, {make<QVGroup>(kLayerClass, "dragged")});
    // Finds dropped layers by name among the scene's root nodes. It is run once before the drag to
    // show that making and lending the layer did not already put it into the scene, and once after
    // the drop.
    const auto droppedLayers = [&] {
        std::vector<QVGroup*> found;
        for (QVSceneNode* node : scene->getRootNodes())
            if (auto* group = dynamic_cast<QVGroup*>(node); group && group->getName() == KWString("dragged"))
                found.push_back(group);
        return found;
    };
    ASSERT_TRUE(droppedLayers().empty());
    EXPECT_EQ(viewer->registeredDraggedTypes(), QVGLViewerOSC::canvasDropTypes());
    // A drag from another program, offering a copy.
    ui::DragSession session(board, nullptr, ui::kDragOperationNone, ui::kDragOperationCopy);
    session.begin(0);
    // Window (500, 200) is film (100, 100): the session finds the viewer there.
    EXPECT_EQ(session.moveTo(uiWindow, ui::Point{500, 200}, 0), ui::kDragOperationCopy);
    // The drop itself returns the operation carried out, which is compared with what moveTo had
    // offered. One session covers the whole path, from finding the view under the pointer to
    // placing the layer.
    EXPECT_EQ(session.drop(), ui::kDragOperationCopy);
    const std::vector<QVGroup*> dropped = droppedLayers();
    ASSERT_EQ(dropped.size(), 1u);
    KWVector3<double> at;
    dropped.front()->getTranslation(&at, kCMTimeZero);
    EXPECT_NEAR(at.x, 100.0, 1e-6);
    EXPECT_NEAR(at.y, 100.0, 1e-6);
    ASSERT_NE(viewer->currentTool(), nullptr);
    EXPECT_EQ(viewer->currentTool()->getClassID(), QVToolClassID("QVEditTool"));
}

// Same path as the layer drop, but the board holds a media item, which has no place on the canvas
// by itself. The drop has to build an image element that shows it, at the pointer's film point
// (100, 100).
TEST_F(CanvasDropTest, AClipDraggedOntoTheCanvasBecomesAnImageLayerAtThePointer)
{
    rt::Pasteboard board("drag-clip");
    lend(board, {footage("clip", 64, 32, 1, 1.0)});
    ui::DragSession session(board, nullptr, ui::kDragOperationNone, ui::kDragOperationCopy);
    session.begin(0);
    EXPECT_EQ(session.moveTo(uiWindow, ui::Point{500, 200}, 0), ui::kDragOperationCopy);
    EXPECT_EQ(viewer->dropRectWidth(), 62) << "entering measured the dragged picture";
    EXPECT_EQ(session.drop(), ui::kDragOperationCopy);
    std::vector<QVImageElement*> images;
    // Walks the image elements of the whole scene and skips null entries. The count must be
    // exactly one: none would mean that only the media item arrived, two that the drop was carried
    // out twice.
    for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
        if (*it)
            images.push_back(*it);
    ASSERT_EQ(images.size(), 1u) << "the clip is a layer's picture, not only a media item";
    ASSERT_NE(images.front()->getFootage(), nullptr);
    EXPECT_EQ(images.front()->getFootage()->getName(), KWString("clip"));
    // The position may sit on the element, on its layer or be split between them, so both
    // translations are added before comparing with (100, 100). The sum holds only while the layer
    // is neither turned nor scaled.
    KWVector3<double> at;
    images.front()->getTranslation(&at, kCMTimeZero);
    if (auto* layer = dynamic_cast<QVGroup*>(images.front()->getParent())) {
        KWVector3<double> layerAt;
        layer->getTranslation(&layerAt, kCMTimeZero);
        at.x += layerAt.x;
        at.y += layerAt.y;
    }
    EXPECT_NEAR(at.x, 100.0, 1e-6);
    EXPECT_NEAR(at.y, 100.0, 1e-6);
}

TEST_F(CanvasDropTest, ARightClickShowsTheCanvasOrObjectMenuThroughTheWindowsBackEnd)
{
    viewer->setCurrentToolID(QVToolClassID("QVEditTool"));
    // The 64 × 64 picture covers film 68 to 132 in both directions. The second row's point, window
    // (150, 550), is film (-250, -250) and well clear of it.
    QVGroup* layer = layerWithImage("target", 64, 64, 100, 100);
    struct Row {
        const char* what;
        ui::Point at;
        const char* title;
        bool selected;
    };
    // Window (500, 200) is film (100, 100), the image's centre; (150, 550) is empty canvas.
    const Row rows[] = {{"on the picture", {500, 200}, "Object", true}, {"beside it", {150, 550}, "Canvas", false}};
    for (const Row& r : rows) {
        viewer->rightMouseDown(ui::offscreen::mouseEvent(ui::EventType::rightMouseDown, r.at));
        ASSERT_NE(backend.lastContextMenu(), nullptr) << r.what;
        EXPECT_EQ(backend.lastContextMenu()->title(), r.title) << r.what;
        // The fixed items send the Edit menu's commands.
        EXPECT_NE(backend.lastContextMenu()->itemWithCommand("paste:"), nullptr) << r.what;
        EXPECT_EQ(backend.lastContextMenuLocation().x, r.at.x) << r.what;
        EXPECT_EQ(backend.lastContextMenuLocation().y, r.at.y) << r.what;
        EXPECT_EQ(scene->isAnyObjectSelected(), r.selected) << r.what;
        EXPECT_FALSE(viewer->isRightMouseDown()) << "the menu ends the gesture: " << r.what;
    }
    (void)layer;
}

TEST_F(CanvasDropTest, AfterADropTheEditToolIsCurrent)
{
    // The pan tool is made current first and checked, so that finding the edit tool afterwards can
    // only come from concludeDragOperation. That call is made alone, with an empty board and no
    // drop before it.
    viewer->setCurrentToolID(QVToolClassID("QVPanTool"));
    ASSERT_NE(viewer->currentTool()->getClassID(), QVToolClassID("QVEditTool"));
    rt::Pasteboard board("drag-conclude");
    viewer->concludeDragOperation(sender(400, 300, 0, &board));
    ASSERT_NE(viewer->currentTool(), nullptr);
    EXPECT_EQ(viewer->currentTool()->getClassID(), QVToolClassID("QVEditTool"));
}

TEST_F(CanvasDropTest, AfterADropIntoTheCurrentProjectTheCanvasTakesTheKeyboard)
{
    rt::Pasteboard board("drag-conclude-key");
    ui::Window other{application, ui::Rect(0, 0, 200, 200)};
    struct Case {
        const char* what;
        ui::Window* main; // the window whose project is current
        bool takesKeyboard;
    };
    const Case cases[] = {
        {"another window is main", &other, false},
        {"the viewer's window is main", &uiWindow, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Making a window key also makes it the main one, which the ASSERT below confirms before
        // the result is relied on. The main window decides which project counts as current.
        application.makeKey(c.main);
        // Takes the focus away before the call, so that the viewer being first responder
        // afterwards is the work of concludeDragOperation. In the second case the window is
        // already key, and the first responder is the check that tells.
        uiWindow.makeFirstResponder(nullptr);
        ASSERT_EQ(application.mainWindow(), c.main);
        viewer->concludeDragOperation(sender(400, 300, 0, &board));
        EXPECT_EQ(application.keyWindow() == &uiWindow, c.takesKeyboard);
        EXPECT_EQ(uiWindow.firstResponder() == viewer.get(), c.takesKeyboard);
        EXPECT_EQ(viewer->currentTool()->getClassID(), QVToolClassID("QVEditTool")) << "the edit tool in every case";
    }
}

// A drag refused on the object under the pointer is tried again into the
// scene's active layer: accepted there, the drop goes into the scene (no
// target object, for the drop itself too); refused there as well, it is
// refused with no target.
TEST_F(CanvasDropTest, ADropTheObjectRefusesIsTriedIntoTheActiveLayer)
{
    // Sets up two possible takers for one point: a picture at film (100, 100), locked so that it
    // refuses, and a second layer that is the scene's active one. Only the lock on that second
    // layer differs between the cases.
    QVGroup* locked = layerWithImage("locked", 64, 64, 100, 100);
    QVGroup* open = make<QVGroup>(kLayerClass, "open");
    scene->addRootNode(open);
    scene->setActiveLayer(open);
    auto* image = dynamic_cast<QVElement*>(*locked->begin_descendants());
    ASSERT_NE(image, nullptr);
    image->lock(); // the picture under the pointer takes no drop
    // Counts the layers named "dragged" in the whole scene and not just among the roots, because a
    // drop into the active layer puts the new one below it.
    const auto droppedLayers = [&] {
        std::size_t n = 0;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* g = dynamic_cast<QVGroup*>(static_cast<QVObjectManipulator*>(*it));
                g && g->getName() == KWString("dragged"))
                ++n;
        return n;
    };
    struct Case {
        const char* what;
        bool lockActiveLayer;
        bool accepted;
    };
    const Case cases[] = {
        {"the active layer takes it", false, true},
        {"the active layer is locked too", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lockActiveLayer)
            open->lock();
        rt::Pasteboard board(std::string("drag-retry-") + (c.accepted ? "open" : "locked"));
        // Makes a new layer for each case, since the paste list owns the one it is given and a
        // layer from the earlier case cannot be lent again.
        lend(board, {make<QVGroup>(kLayerClass, "dragged")});
        // Window (500, 200) is film (100, 100), the locked picture's centre.
        const QVCanvasDragSender s = sender(500, 200, 0, &board);
        QVDropTargetInfo info;
        // createDropInfo alone still names the locked picture as the target. The second try
        // belongs to the drag update below, which ends with no target node whether or not the
        // active layer accepts.
        viewer->createDropInfo(info, s);
        ASSERT_EQ(info.target, image) << "the drop points at the locked picture";
        viewer->draggingEntered(s);
        const std::uint32_t op = viewer->draggingUpdated(s);
        EXPECT_EQ(op != 0, c.accepted);
        EXPECT_EQ(viewer->isDropIntoScene(), c.accepted);
        EXPECT_EQ(viewer->dropTargetNode(), nullptr);
        if (c.accepted) {
            // Counted just before the drop, after the drag has already entered and updated. The
            // difference of one is therefore the drop's doing, and a drop carried out twice would
            // show as two.
            const std::size_t before = droppedLayers();
            EXPECT_TRUE(viewer->prepareForDragOperation(s));
            EXPECT_TRUE(viewer->performDragOperation(s));
            EXPECT_EQ(droppedLayers(), before + 1) << "dropped into the scene";
            EXPECT_TRUE(image->begin_descendants() == image->end_descendants()) << "nothing went onto the picture";
        } else {
            viewer->draggingExited(s);
        }
        // The lock is taken off again so that another case added after this one starts from the
        // same state.
        if (c.lockActiveLayer)
            open->unlock();
    }
    image->unlock();
}

// Command held during a drag opens expose for the drop (word 0x102, or 0x100
// with Shift as well: never groups); let go, the next update closes it.
TEST_F(CanvasDropTest, CommandDuringADragOpensExposeAndLettingGoClosesIt)
{
    double clock = 10.0;
    // Replaces the expose overlay's clock by a number the test holds. The lambda refers to the
    // variable, so adding to it makes time pass at once, and the flight of the tiles ends without
    // waiting.
    QVExposeOverlay::setClock([&] { return clock; });
    layerWithImage("A", 200, 100, -300, 0);
    layerWithImage("B", 100, 100, 300, 100);
    struct Case {
        const char* what;
        ui::ModifierFlags flags;
        std::uint32_t word;
    };
    // Command alone gives 0x100 and 0x002 together. Shift held as well takes the 0x002 away and
    // leaves 0x100; it does not add a bit.
    const Case cases[] = {
        {"Command", ui::kCommandKeyMask, 0x102u},
        {"Command and Shift", ui::kCommandKeyMask | ui::kShiftKeyMask, 0x100u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The word makes board and item names differ between the cases. It is written in decimal,
        // so 0x102 gives "drag-expose-258".
        rt::Pasteboard board(std::string("drag-expose-") + std::to_string(c.word));
        lend(board, {footage(("expose-" + std::to_string(c.word)).c_str(), 64, 32, 30, 1.0)});
        ASSERT_EQ(viewer->getExposeOverlay(), nullptr);
        // Entering without Command first shows that a drag by itself opens nothing. The overlay
        // appears in the update that follows with the key held, so the modifier is read anew from
        // each update.
        viewer->draggingEntered(sender(150, 550, 0, &board));
        EXPECT_EQ(viewer->getExposeOverlay(), nullptr) << "no expose without Command";
        viewer->draggingUpdated(sender(150, 550, c.flags, &board));
        EXPECT_TRUE(viewer->isDropIntoExpose());
        auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
        ASSERT_NE(expose, nullptr) << "Command opens expose";
        EXPECT_EQ(expose->flags(), c.word);
        // Still held: the open overlay stays as it is.
        viewer->draggingUpdated(sender(160, 540, c.flags, &board));
        EXPECT_EQ(viewer->getExposeOverlay(), expose);
        EXPECT_FALSE(expose->isDisabling());
        // Let go: the next update closes it.
        viewer->draggingUpdated(sender(170, 530, 0, &board));
        EXPECT_FALSE(viewer->isDropIntoExpose());
        EXPECT_TRUE(expose->isDisabling());
        // Closing takes two things: the clock has to pass the end of the flight, and a heartbeat
        // has to notice it. The overlay then goes from the viewer, so the old pointer is not used
        // after this.
        clock += 0.31;
        expose->heartbeat();
        EXPECT_EQ(viewer->getExposeOverlay(), nullptr);
        viewer->draggingExited(sender(170, 530, 0, &board));
    }
}

// Opens expose through two viewer commands and reads the word each passes: 0x004 lists the two
// layers, 0x100 the two pictures inside them. The same command given while expose is open closes
// it.
TEST_F(CanvasDropTest, TheExposeCommandsToggleAndTheirWordsListLayersOrObjects)
{
    double clock = 10.0;
    QVExposeOverlay::setClock([&] { return clock; });
    QVGroup* layerA = layerWithImage("A", 200, 100, -300, 0);
    layerWithImage("B", 100, 100, 300, 100);
    // All layers: the two layers (groups) of the top level.
    viewer->enableExposeAllLayers();
    auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    ASSERT_NE(expose, nullptr);
    EXPECT_EQ(expose->flags(), 0x004u);
    EXPECT_TRUE(expose->anythingExposed());
    ASSERT_NE(expose->exposeObjects(), nullptr);
    EXPECT_EQ(expose->exposeObjects()->size(), 2u);
    EXPECT_EQ(viewer->getDropZonesOverlay(), nullptr) << "expose hides the drop zones";
    EXPECT_EQ(viewer->currentTool()->getClassID(), QVToolClassID("QVEditTool"));
    // The second call closes: the tiles fly back, then the overlay goes.
    viewer->enableExposeAllLayers();
    EXPECT_TRUE(expose->isDisabling());
    EXPECT_NE(viewer->getDropZonesOverlay(), nullptr) << "the drop zones come back";
    // An enable that arrives while the tiles fly back must not revive the overlay. A new one can
    // be opened only after the heartbeat has removed this one, and it is fetched from the viewer
    // again.
    expose->enable(0x004, nullptr, nullptr);
    EXPECT_TRUE(expose->isDisabling()) << "ignored while closing";
    clock += 0.31;
    expose->heartbeat();
    EXPECT_EQ(viewer->getExposeOverlay(), nullptr);

    // All objects, no groups: the two image elements.
    viewer->enableExposeAllObjects();
    expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    ASSERT_NE(expose, nullptr);
    EXPECT_EQ(expose->flags(), 0x100u);
    ASSERT_NE(expose->exposeObjects(), nullptr);
    ASSERT_EQ(expose->exposeObjects()->size(), 2u);
    for (const auto& entry : *expose->exposeObjects())
        EXPECT_NE(dynamic_cast<QVImageElement*>(scene->getObject(entry->objectID)), nullptr);
    // Each start rectangle is where the object stands in view pixels: the
    // 200 × 100 picture centred at film (-300, 0), view (100, 300).
    const std::uint32_t idOfA = (*layerA->begin_descendants())->getObjectID();
    const QVExposeObject* entryOfA = nullptr;
    for (const auto& entry : *expose->exposeObjects())
        if (entry->objectID == idOfA)
            entryOfA = entry.get();
    ASSERT_NE(entryOfA, nullptr);
    const QVExposeObject& a = *entryOfA;
    EXPECT_NEAR(a.startRect.left, 0, 0.01);
    EXPECT_NEAR(a.startRect.right, 200, 0.01);
    EXPECT_NEAR(a.startRect.bottom, 250, 0.01);
    EXPECT_NEAR(a.startRect.top, 350, 0.01);
    // The bounds are in the object's own coordinates, centred on the picture: half of 200 to the
    // left is -100 and half of 100 upwards is 50. The translation by -300 shows in the start
    // rectangle and not here.
    EXPECT_EQ(a.boundsRect.left, -100);
    EXPECT_EQ(a.boundsRect.top, 50);
}

// Expose opened for a drag (Command held) over a drop zone and a plain
// picture: once the tiles have flown in, the highlighted drop zone's tile
// gets the drop-zone highlight round it in the highlight colour (0.898,
// 0.898, 0.404); the plain picture's tile, highlighted, gets none, and
// neither does the drop zone's tile when expose was opened without a drag.
// Written to the temporary folder to be looked at:
// expose-drop-zone-highlight.png.
TEST_F(CanvasDropTest, ExposeHighlightsADropZonesTileOnlyWhileADragIsOverIt)
{
    double clock = 10.0;
    QVExposeOverlay::setClock([&] { return clock; });
    QVGroup* zoneLayer = layerWithImage("Zone", 200, 100, -300, 0);
    QVGroup* plainLayer = layerWithImage("Plain", 100, 100, 300, 100);
    auto* zone = dynamic_cast<QVImageElement*>(*zoneLayer->begin_descendants());
    auto* plain = dynamic_cast<QVImageElement*>(*plainLayer->begin_descendants());
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(plain, nullptr);
    zone->setIsDropZone(1);
    ASSERT_TRUE(zone->isDropZone());
    rt::Pasteboard board("drag-expose-zone");
    lend(board, {footage("expose-zone", 64, 32, 30, 1.0)});
    // Highlight-coloured pixels in a band 6 pixels wide round a tile (view
    // pixels, y up; the shot's rows run down).
    const auto yellowRound = [&](const ui::Image& shot, const QVExposeRect& t) {
        int n = 0;
        const int H = shot.pixelHeight();
        for (int y = static_cast<int>(t.bottom) - 6; y <= static_cast<int>(t.top) + 6; ++y)
            for (int x = static_cast<int>(t.left) - 6; x <= static_cast<int>(t.right) + 6; ++x) {
                const bool inside = x > t.left + 2 && x < t.right - 2 && y > t.bottom + 2 && y < t.top - 2;
                if (inside || x < 0 || y < 0 || x >= shot.pixelWidth() || y >= H)
                    continue;
                // Turns the row round, since view y = 0 is the bottom row, H - 1, of the image. A
                // pixel takes 4 bytes, read as red, green and blue first.
                const std::uint8_t* p = shot.row(H - 1 - y) + 4 * x;
                // The highlight colour is about (229, 229, 103) in bytes: red and green are equal,
                // and blue plus 60 is 163, below 229. A grey of 200 fails, as 260 is not below
                // 200. The sums are done in int, so they do not wrap at 255.
                n += p[0] > 120 && std::abs(int(p[0]) - int(p[1])) < 24 && p[2] + 60 < p[0] ? 1 : 0;
            }
        return n;
    };
    // Returns a pointer into the overlay's own list, or null when the element is not listed. It is
    // good only until the listing is replaced or the overlay goes.
    const auto tileOf = [](const QVExposeOverlay& expose, const QVImageElement* element) -> const QVExposeObject* {
        for (const auto& entry : *expose.exposeObjects())
            if (entry->objectID == element->getObjectID())
                return entry.get();
        return nullptr;
    };
    struct Case {
        const char* what;
        bool drag;
        QVImageElement* highlighted;
        int highlights;
    };
    // The first case meets both conditions, a drag and a drop zone as the highlighted object. Each
    // of the other two takes one away, so neither condition can be dropped without a failure.
    const Case cases[] = {
        {"a drag, the drop zone highlighted", true, zone, 1},
        {"a drag, the plain picture highlighted", true, plain, 0},
        {"no drag, the drop zone highlighted", false, zone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.drag) {
            viewer->draggingEntered(sender(150, 550, ui::kCommandKeyMask, &board));
            viewer->draggingUpdated(sender(150, 550, ui::kCommandKeyMask, &board));
        } else {
            viewer->enableExposeAllObjects();
        }
        auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
        ASSERT_NE(expose, nullptr);
        EXPECT_EQ(expose->isDragging(), c.drag);
        ASSERT_NE(expose->exposeObjects(), nullptr);
        const QVExposeObject* zoneTile = tileOf(*expose, zone);
        const QVExposeObject* shown = tileOf(*expose, c.highlighted);
        ASSERT_NE(zoneTile, nullptr) << "the drop zone is listed";
        ASSERT_NE(shown, nullptr);
        // Lets the tiles finish flying in before the highlight is set and the picture is taken.
        // The tile rectangle is where the tile then stands, and the pixel count looks there.
        clock += 0.31;
        expose->heartbeat();
        expose->highlightObjectWithID(c.highlighted->getObjectID());
        ASSERT_TRUE(shown->highlighted);
        viewer->postRedisplay();
        const ui::Image shot = ui::offscreen::renderToImage(uiWindow);
        if (c.drag && c.highlighted == zone) {
            const std::string path = ::testing::TempDir() + "expose-drop-zone-highlight.png";
            ui::offscreen::writePNG(shot, path);
        }
        // Shows that the overlay really drew in this shot. Without it, a count of zero in the last
        // two cases could also come from a window that was not painted at all.
        EXPECT_TRUE(expose->outlinesDrawn());
        EXPECT_EQ(expose->dropZoneHighlights(), c.highlights);
        if (c.highlights) {
            // The pixel count looks round the drop zone's tile in all three cases, whichever tile
            // is highlighted. It has to exceed 40 and not match a number, because it depends on
            // the tile's size after layout.
            EXPECT_GT(yellowRound(shot, zoneTile->tileRect), 40) << "the highlight round the drop zone's tile";
        } else {
            EXPECT_EQ(yellowRound(shot, zoneTile->tileRect), 0) << "no highlight round the drop zone's tile";
        }
        // Closes expose by the way that matches how it was opened: leaving the drag, or the
        // viewer's command. The overlay may already be gone afterwards, hence the null check
        // before the heartbeat, and the next case needs to start without one.
        if (c.drag) {
            viewer->draggingExited(sender(150, 550, 0, &board));
        } else {
            viewer->disableExpose();
        }
        clock += 0.31;
        if (auto* closing = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay()))
            closing->heartbeat();
        ASSERT_EQ(viewer->getExposeOverlay(), nullptr);
    }
}

TEST_F(CanvasDropTest, ExposeListsNothingForEmptyBoundsOrACollapsedView)
{
    auto* group = make<QVGroup>(kLayerClass, "Empty");
    scene->addRootNode(group);
    // An image element without footage has bounds of zero size. Its layer gets no size from it
    // either, so the listing stays empty.
    group->addDescendantBefore(make<QVImageElement>(kImageElementClass, "No picture"), nullptr);
    viewer->enableExposeAllObjects();
    auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    // The overlay object exists although it has nothing to show, so its presence does not tell
    // whether expose is open. isEnabled and anythingExposed do.
    ASSERT_NE(expose, nullptr);
    EXPECT_FALSE(expose->anythingExposed()) << "bounds of zero size are not listed";
    EXPECT_FALSE(expose->isEnabled());
    // Taken off by hand so that the second half starts from no overlay. The command below also
    // serves to close an open expose, so a leftover one could change what it does.
    viewer->removeOverlay(expose);

    layerWithImage("A", 100, 100, 0, 0);
    // Layer A now has a real picture of 100 × 100, so it could be listed. A height of 0 leaves no
    // ratio of width to height, and that alone has to empty the listing.
    viewer->setFrame(ui::Rect(0, 0, 800, 0));
    viewer->enableExposeAllObjects();
    expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    ASSERT_NE(expose, nullptr);
    EXPECT_FALSE(expose->anythingExposed()) << "a view of no height has no shape to lay tiles out in";
}

TEST_F(CanvasDropTest, ASingleClickSelectsAndMovesTimeToTheMiddleUnlessListedAtTheCurrentTime)
{
    double clock = 10.0;
    QVExposeOverlay::setClock([&] { return clock; });
    QVGroup* a = layerWithImage("A", 200, 100, -300, 0);
    // The layer starts at 2 s and lasts 4 s, so it covers 2 to 6 s and its middle is at 4 s. At 30
    // frames a second that is frame 120, while the current time of 3 s is frame 90.
    place(a, secs(2), secs(4));
    for (const bool atCurrentTime : {false, true}) {
        SCOPED_TRACE(atCurrentTime ? "objects now" : "all objects");
        // Both times and the selection are set again for the second pass, because the first one
        // ended at frame 120 with the layer selected. At 3 s the layer is active, so the listing
        // for the current time finds it too.
        scene->setCurrentTime(secs(3));
        viewer->setCurrentTime(secs(3));
        scene->clearSelection();
        if (atCurrentTime)
            viewer->enableExposeLayers();
        else
            viewer->enableExposeAllLayers();
        auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
        ASSERT_NE(expose, nullptr);
        ASSERT_NE(expose->exposeObjects(), nullptr);
        ASSERT_EQ(expose->exposeObjects()->size(), 1u);
        // Copied and not held by reference, so the rectangle stays usable whatever the click does
        // to the overlay's list.
        const QVExposeRect tile = expose->exposeObjects()->front()->tileRect;
        clock += 0.3;
        // Window y is view height − view y.
        ui::Event click;
        click.type = ui::EventType::leftMouseDown;
        click.clickCount = 1;
        click.locationInWindow = ui::Point{(tile.left + tile.right) / 2, 600 - (tile.top + tile.bottom) / 2};
        expose->mouseDown(click);
        EXPECT_TRUE(a->isSelected());
        EXPECT_TRUE(a->getRootChannel()->testFlag(0x10000000));
        // Listing objects of every time can pick one that is not showing, so the click moves to
        // its middle, frame 120. In the listing for the current time the object is already
        // showing, and the time stays at frame 90.
        EXPECT_EQ(frameOf(viewer->getCurrentTime()), atCurrentTime ? 90 : 120);
        EXPECT_TRUE(expose->isDisabling());
        clock += 0.31;
        expose->heartbeat();
        EXPECT_EQ(viewer->getExposeOverlay(), nullptr);
    }
}

TEST_F(CanvasDropTest, InLayersModeADoubleClickShowsAGroupsLayersAndAClickOutsideKeepsExposeOpen)
{
    double clock = 10.0;
    QVExposeOverlay::setClock([&] { return clock; });
    QVGroup* a = layerWithImage("A", 200, 100, -300, 0);
    layerWithImage("B", 100, 100, 300, 100);
    // A second picture in A: A's level holds two layers and no group.
    QVFootage* media = footage("A second media", 80, 60, 1, 1.0);
    ASSERT_TRUE(scene->addFootageNode(media, a, KWVector2<float>(0.0f, 0.0f), true, QVScene::kFootageVisual,
                                      kCMTimeZero, kCMTimeNegativeInfinity, 0, nullptr, false, nullptr));
    viewer->enableExposeAllLayers();
    auto* expose = dynamic_cast<QVExposeOverlay*>(viewer->getExposeOverlay());
    ASSERT_NE(expose, nullptr);
    ASSERT_NE(expose->exposeObjects(), nullptr);
    // The top level holds groups: only the groups are listed.
    ASSERT_EQ(expose->exposeObjects()->size(), 2u);
    for (const auto& entry : *expose->exposeObjects())
        EXPECT_NE(dynamic_cast<QVGroup*>(scene->getObject(entry->objectID)), nullptr);
    clock += 0.31;
    expose->heartbeat();
    auto pointAt = [](const QVExposeRect& r) {
        return ui::Point{(r.left + r.right) / 2, 600 - (r.top + r.bottom) / 2};
    };
    const QVExposeObject* tileOfA = nullptr;
    for (const auto& entry : *expose->exposeObjects())
        if (entry->objectID == a->getObjectID())
            tileOfA = entry.get();
    ASSERT_NE(tileOfA, nullptr);

    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    press.clickCount = 2;
    // The point is worked out before the click is sent. The click replaces the listing, and
    // tileOfA points into the old one, so it is not used after mouseDown.
    press.locationInWindow = pointAt(tileOfA->tileRect);
    expose->mouseDown(press);
    // A's layers in place of the top level; expose stays open.
    EXPECT_TRUE(expose->isEnabled());
    EXPECT_FALSE(expose->isDisabling());
    ASSERT_NE(expose->exposeObjects(), nullptr);
    ASSERT_EQ(expose->exposeObjects()->size(), 2u) << "a level without groups shows all its layers";
    for (const auto& entry : *expose->exposeObjects()) {
        auto* layer = dynamic_cast<QVImageElement*>(scene->getObject(entry->objectID));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getParent(), a);
    }

    // A click off every tile leaves layers mode open.
    press.clickCount = 1;
    // Window (1, 1) is view (1, 599), the upper left corner, where no tile lies. This one press
    // record serves both clicks, so the click count is set back to 1 first.
    press.locationInWindow = ui::Point{1, 1};
    expose->mouseDown(press);
    EXPECT_TRUE(expose->isEnabled());
    EXPECT_FALSE(expose->isDisabling()) << "layers mode stays open";
    expose->disable();
    clock += 0.31;
    expose->heartbeat();
    ASSERT_EQ(viewer->getExposeOverlay(), nullptr);

}

TEST_F(CanvasDropTest, InObjectsModeADoubleClickOnAGroupClosesWithoutListingItsLayers)
{
    double clock = 10.0;
    QVExposeOverlay::setClock([&] { return clock; });
    QVGroup* a = layerWithImage("A", 200, 100, -300, 0);
    layerWithImage("B", 100, 100, 300, 100);
    // Objects of every kind (a word without 0x100 lists the groups too).
    QVExposeOverlay own(viewer.get(), viewer.get(), nullptr, nullptr);
    own.enable(0, nullptr, nullptr);
    ASSERT_TRUE(own.isEnabled());
    ASSERT_NE(own.exposeObjects(), nullptr);
    const std::size_t listed = own.exposeObjects()->size();
    EXPECT_EQ(listed, 4u) << "two groups and their two pictures";
    clock += 0.31;
    own.heartbeat();
    const QVExposeObject* tileOfA = nullptr;
    for (const auto& entry : *own.exposeObjects())
        if (entry->objectID == a->getObjectID())
            tileOfA = entry.get();
    ASSERT_NE(tileOfA, nullptr);
    ui::Event press;
    press.type = ui::EventType::leftMouseDown;
    press.clickCount = 2;
    press.locationInWindow =
        ui::Point{(tileOfA->tileRect.left + tileOfA->tileRect.right) / 2,
                  600 - (tileOfA->tileRect.top + tileOfA->tileRect.bottom) / 2};
    own.mouseDown(press);
    EXPECT_TRUE(own.isDisabling()) << "objects mode closes";
    ASSERT_NE(own.exposeObjects(), nullptr);
    // Same double click on a group as in layers mode, with the opposite result: there A's pictures
    // replace the listing, here the four entries stay and the overlay closes.
    EXPECT_EQ(own.exposeObjects()->size(), listed) << "the listing is not replaced by A's layers";

    // A click off every tile closes objects mode too.
    QVExposeOverlay other(viewer.get(), viewer.get(), nullptr, nullptr);
    // The clock has not moved since this overlay was enabled, so the click comes at the very start
    // of the flight. It closes expose all the same; a click does not wait for the tiles to land.
    other.enable(0x100, nullptr, nullptr);
    ASSERT_TRUE(other.isEnabled());
    press.clickCount = 1;
    press.locationInWindow = ui::Point{1, 1};
    other.mouseDown(press);
    EXPECT_TRUE(other.isDisabling());
}

TEST(ExposeLayoutTest, TheEaseRunsFromZeroToOneThroughAHalf)
{
    EXPECT_NEAR(QVExposeOverlay::ease(0.0), 0.0, 1e-15);
    EXPECT_NEAR(QVExposeOverlay::ease(0.5), 0.5, 1e-15);
    EXPECT_NEAR(QVExposeOverlay::ease(1.0), 1.0, 1e-15);
    // The curve is half a sine wave, 0.5 sin(π(t - 0.5)) + 0.5. At t = 0.25 that is 0.5 × -0.7071
    // + 0.5, about 0.146, well below a straight line's 0.25. The three points above fit a straight
    // line as well, so this one settles the shape.
    EXPECT_NEAR(QVExposeOverlay::ease(0.25), 0.5 * std::sin(-std::acos(-1.0) / 4) + 0.5, 1e-15);
}

namespace {

// Makes layout input by hand, without scene objects. The braces in the tests give left, right,
// top, bottom, with y running up. The start and work rectangles begin equal, and the index records
// the place in the input.
std::vector<QVExposeObject> entries(const std::vector<QVExposeRect>& rects)
{
    std::vector<QVExposeObject> list(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        list[i].startRect = list[i].workRect = rects[i];
        list[i].index = static_cast<int>(i);
    }
    return list;
}

// The layout works on pointers and writes its tiles into the entries behind them. They point into
// the vector, so it must not grow or be destroyed while they are in use.
std::vector<QVExposeObject*> pointers(std::vector<QVExposeObject>& list)
{
    std::vector<QVExposeObject*> p;
    for (QVExposeObject& e : list)
        p.push_back(&e);
    return p;
}

// The comparisons are strict, so rectangles that just touch do not count as overlapping: a right
// edge at 300 and a left edge at 300 give false.
bool overlap(const QVExposeRect& a, const QVExposeRect& b)
{
    return a.right > b.left && b.right > a.left && a.top > b.bottom && b.top > a.bottom;
}

} // namespace

TEST(ExposeLayoutTest, OneObjectInsideTheViewKeepsItsOwnRectangle)
{
    // One 200 × 200 rectangle that already fits the view. It has to come back where it was,
    // neither centred nor enlarged to use the free space.
    auto list = entries({{100, 300, 400, 200}});
    auto p = pointers(list);
    QVExposeOverlay::calculateNewRects(p, 800, 600);
    const QVExposeRect& t = list[0].tileRect;
    EXPECT_NEAR(t.left, 100, 1e-3);
    EXPECT_NEAR(t.right, 300, 1e-3);
    EXPECT_NEAR(t.top, 400, 1e-3);
    EXPECT_NEAR(t.bottom, 200, 1e-3);
}

TEST(ExposeLayoutTest, TwoObjectsWithOneCentreArePushedApartSideways)
{
    // Both rectangles have the centre (400, 300), so there is no direction from one to the other
    // to push along. The layout then goes by their order in the list and moves them along x alone;
    // equal widths show that one was not shrunk more than the other.
    auto list = entries({{300, 500, 400, 200}, {300, 500, 400, 200}});
    auto p = pointers(list);
    QVExposeOverlay::calculateNewRects(p, 800, 600);
    const QVExposeRect &a = list[0].tileRect, &b = list[1].tileRect;
    EXPECT_FALSE(overlap(a, b));
    EXPECT_LT(a.left, b.left) << "the first goes left, the second right";
    EXPECT_NEAR(a.bottom, b.bottom, 1e-3) << "no vertical push with equal centres";
    EXPECT_NEAR(a.width(), b.width(), 0.01);
}

TEST(ExposeLayoutTest, ObjectsOutsideTheViewEndUpInsideIt)
{
    // One rectangle lies wholly to the left of the view, one beyond its upper right corner, and
    // one inside. The edges are allowed a thousandth of a pixel for rounding.
    auto list = entries({{-900, -700, 100, 0}, {1500, 1700, 900, 800}, {300, 400, 300, 200}});
    auto p = pointers(list);
    QVExposeOverlay::calculateNewRects(p, 800, 600);
    for (const QVExposeObject& e : list) {
        EXPECT_GE(e.tileRect.left, -1e-3) << e.index;
        EXPECT_LE(e.tileRect.right, 800 + 1e-3) << e.index;
        EXPECT_GE(e.tileRect.bottom, -1e-3) << e.index;
        EXPECT_LE(e.tileRect.top, 600 + 1e-3) << e.index;
    }
}

TEST(ExposeLayoutTest, ThirtyRandomObjectsEndWithoutOverlapsInsideTheView)
{
    // A fixed seed makes a failure repeatable with the same standard library. The distribution's
    // algorithm is left to the library, so another one may give other rectangles, and the checks
    // hold for any set and not for known results.
    std::mt19937 random(124);
    std::uniform_real_distribution<float> where(-200, 1000), size(20, 300);
    std::vector<QVExposeRect> rects;
    for (int i = 0; i < 30; ++i) {
        // The four values are drawn in this order, since declarators in one declaration are
        // evaluated one after the other. y runs from -150 to 750, so rectangles can begin outside
        // the 800 × 600 view on either axis.
        const float x = where(random), y = where(random) * 0.75f, w = size(random), h = size(random);
        rects.push_back({x, x + w, y + h, y});
    }
    auto list = entries(rects);
    auto p = pointers(list);
    QVExposeOverlay::calculateNewRects(p, 800, 600);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QVExposeRect& t = list[i].tileRect;
        EXPECT_GT(t.width(), 0) << i;
        EXPECT_GE(t.left, -1e-2) << i;
        EXPECT_LE(t.right, 800 + 1e-2) << i;
        EXPECT_GE(t.bottom, -1e-2) << i;
        EXPECT_LE(t.top, 600 + 1e-2) << i;
        // Compares each pair once, 30 × 29 / 2 = 435 pairs. The index printed on failure is the
        // place in the input.
        for (std::size_t j = i + 1; j < list.size(); ++j)
            EXPECT_FALSE(overlap(t, list[j].tileRect)) << i << " and " << j;
    }
}

TEST_F(CanvasDropTest, DropZonesAndHighlightsShowOnlyWhenTheirSwitchesSaySo)
{
    QVGroup* layer = layerWithImage("Zone", 200, 100, 0, 0);
    auto* zone = dynamic_cast<QVImageElement*>(*layer->begin_descendants());
    ASSERT_NE(zone, nullptr);
    auto* zones = dynamic_cast<QVDropZonesOverlay*>(viewer->getDropZonesOverlay());
    ASSERT_NE(zones, nullptr) << "a viewer in a window shows drop zones";
    EXPECT_EQ(zones->flags(), 2u) << "those active now, without Shift";
    const KWVector2<float> centre(0.0f, 0.0f);
    struct Row {
        const char* what;
        bool useDropZones, dragging, overlaysShown, isZone, hit;
    };
    // A hit needs a picture marked as drop zone, the use-drop-zones switch on, and either a drag
    // or shown overlays. The first three rows each break one part of this, and the last two meet
    // the either-or one way each.
    const Row rows[] = {
        {"not a drop zone", true, true, true, false, false},
        {"use-drop-zones off, even while dragging", false, true, true, true, false},
        {"no drag, overlays hidden", true, false, false, true, false},
        {"no drag, overlays shown", true, false, true, true, true},
        {"a drag, overlays hidden", true, true, false, true, true},
    };
    for (const Row& r : rows) {
        zone->setIsDropZone(r.isZone);
        state()->setUseDropZones(r.useDropZones);
        state()->setOSCOptions(r.overlaysShown ? 0x10u : 0u);
        zones->setIsDragging(r.dragging);
        // Rebuilds the list of zones after the switches have changed. hitCheckNode works from that
        // list, so without this call a row would be judged by the settings of the row before.
        zones->updateDropZonesArray(*viewer->renderState());
        EXPECT_EQ(zones->hitCheckNode(centre) != nullptr, r.hit) << r.what;
        EXPECT_EQ(zones->hitCheckPoint(centre), 0) << r.what << ": never takes the mouse";
    }

    // The highlight: only with overlays shown; a stale identifier ends the
    // pass, hiding what was added after it until the list is cleared.
    zone->setIsDropZone(false);
    viewer->enableObjectHighlight();
    auto* highlight = dynamic_cast<QVObjectHighlightOverlay*>(viewer->getObjectHighlightOverlay());
    ASSERT_NE(highlight, nullptr);
    // The second argument tells whether the list is cleared before the identifier is added. After
    // these four calls it holds zone, zone, 999999, zone. The pass draws the first two and stops
    // at the identifier that names no object, which gives 2 marks.
    highlight->highlightObjectWithID(zone->getObjectID(), true);
    highlight->highlightObjectWithID(zone->getObjectID(), false);
    highlight->highlightObjectWithID(999999, false);
    highlight->highlightObjectWithID(zone->getObjectID(), false);
    // Hiding the overlays empties the result but not the list: the two marks come back as soon as
    // the switch is on again, with nothing added in between.
    state()->setOSCOptions(0);
    EXPECT_TRUE(highlight->computeMarks().empty());
    state()->setOSCOptions(0x10);
    // Kept by value, so its first mark can still be examined near the end of the test, after the
    // list has been cleared and refilled.
    const auto marks = highlight->computeMarks();
    ASSERT_EQ(marks.size(), 2u) << "the twice added drawn twice, nothing after the stale one";
    highlight->highlightObjectWithID(999999, true);
    highlight->highlightObjectWithID(zone->getObjectID(), false);
    EXPECT_TRUE(highlight->computeMarks().empty()) << "a stale first identifier hides everything";
    highlight->highlightObjectWithID(zone->getObjectID(), true);
    EXPECT_EQ(highlight->computeMarks().size(), 1u) << "cleared, the zone shows again";
    // Pointing: never takes the mouse, but names the image layer under the
    // pointer while overlays are shown; a camera or light is never hit.
    ui::Event over;
    over.type = ui::EventType::mouseMoved;
    over.locationInWindow = ui::Point{400, 300};
    // Ends the tip an earlier hit check put up. The tip is shared by the overlays, and an old one
    // still up would hide whether the highlight shows its own below.
    QVHUDRovingTip::endTip(); // the drop zones' tip from the pointing above
    EXPECT_EQ(highlight->hitCheck(over), 0);
    EXPECT_EQ(highlight->hitCheckNode(over), static_cast<QVObjectManipulator*>(zone));
    // Over the layer the roving tip names it, centred on the picture's
    // centre, and lets the pointer through; off every layer it ends.
    ASSERT_TRUE(QVHUDRovingTip::isTipUp());
    EXPECT_EQ(QVHUDRovingTip::owner(), static_cast<const void*>(highlight));
    EXPECT_EQ(QVHUDRovingTip::text(), "Zone image");
    ASSERT_NE(QVHUDRovingTip::tip(), nullptr);
    EXPECT_TRUE(QVHUDRovingTip::tip()->ignoresMouseEvents());
    {
        const ui::Size size = QVHUDRovingTip::tipSize("Zone image");
        const ui::Point centre = viewer->convertToWindow(ui::Point{400, 300});
        const ui::Rect frame = QVHUDRovingTip::tip()->frame();
        // The tip is a window, so its frame is in screen coordinates: the viewer's window origin,
        // plus the picture's centre in the window, less half the tip's size. Half a pixel is
        // allowed for rounding the odd sizes.
        EXPECT_NEAR(frame.minX(), uiWindow.frame().minX() + centre.x - size.width / 2, 0.5);
        EXPECT_EQ(frame.width(), size.width);
        EXPECT_EQ(frame.height(), size.height);
        EXPECT_NEAR(frame.minY(), uiWindow.frame().minY() + centre.y - size.height / 2, 0.5);
    }
    // Window (5, 5) is film (-395, 295), outside the 200 × 100 picture. hitCheck returns 0 here
    // just as it did over the picture, so ending the tip is the visible difference.
    over.locationInWindow = ui::Point{5, 5};
    EXPECT_EQ(highlight->hitCheck(over), 0);
    EXPECT_FALSE(QVHUDRovingTip::isTipUp()) << "the pointer left the layer";
    EXPECT_EQ(QVHUDRovingTip::tip(), nullptr);
    EXPECT_EQ(highlight->hitCheckNode(over), nullptr) << "nothing there";
    over.locationInWindow = ui::Point{400, 300};
    state()->setOSCOptions(0);
    EXPECT_EQ(highlight->hitCheckNode(over), nullptr) << "overlays hidden";
    state()->setOSCOptions(0x10);
    EXPECT_EQ(marks[0].name, "Zone image");
    // The 200 × 100 picture at the view's centre (400, 300).
    EXPECT_EQ(marks[0].corners[0].x, 300);
    EXPECT_EQ(marks[0].corners[0].y, 350);
    EXPECT_EQ(marks[0].namePoint.x, 400);
    EXPECT_EQ(marks[0].namePoint.y, 300);
    viewer->disableObjectHighlight();
    EXPECT_EQ(viewer->getObjectHighlightOverlay(), nullptr);
}

// The drop zones opened while Shift is held get the word 0 and list the zones
// of every time; opened without it, 0x002 and only the zones active now.
TEST_F(CanvasDropTest, ShiftOpensTheDropZonesOfEveryTime)
{
    QVGroup* nowLayer = layerWithImage("Now", 100, 50, -200, 0);
    QVGroup* laterLayer = layerWithImage("Later", 100, 50, 200, 0);
    auto* now = dynamic_cast<QVImageElement*>(*nowLayer->begin_descendants());
    auto* later = dynamic_cast<QVImageElement*>(*laterLayer->begin_descendants());
    ASSERT_NE(now, nullptr);
    ASSERT_NE(later, nullptr);
    // Both pictures are drop zones and differ only in time: the first is active at time 0, the
    // second starts at 100 s for 10 s. The listings can therefore differ by that one zone.
    now->setIsDropZone(1);
    later->setIsDropZone(1);
    // The later zone (and its layer) start well after the current time (0).
    for (QVSceneNode* n : {static_cast<QVSceneNode*>(laterLayer), static_cast<QVSceneNode*>(later)})
        n->setTimeExtent(KWTimeRange(CMTimeMake(100, 1), CMTimeMake(10, 1)));
    ASSERT_FALSE(later->isActiveAtTime(kCMTimeZero, true, true, true));
    state()->setUseDropZones(true);
    state()->setOSCOptions(0x10);
    rt::Pasteboard board("drag-zones-shift");
    lend(board, {footage("zones-shift", 64, 32, 30, 1.0)});
    struct Case {
        const char* what;
        ui::ModifierFlags flags;
        std::uint32_t word;
        std::size_t zones;
    };
    const Case cases[] = {{"without Shift", 0, 2u, 1u}, {"with Shift", ui::kShiftKeyMask, 0u, 2u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A viewer in a window already has its drop zones open. They are closed first so that
        // enableDropZones makes a new overlay, whose word is chosen at that moment.
        viewer->disableDropZones();
        ASSERT_EQ(viewer->getDropZonesOverlay(), nullptr);
        // enableDropZones takes no modifier keys. The viewer learns them from the drag's record,
        // so a drag enters and leaves just to report Shift held or not, and what it reported still
        // counts after the exit.
        viewer->draggingEntered(sender(150, 550, c.flags, &board));
        viewer->draggingExited(sender(150, 550, c.flags, &board));
        viewer->enableDropZones(nullptr, nullptr);
        auto* zones = dynamic_cast<QVDropZonesOverlay*>(viewer->getDropZonesOverlay());
        ASSERT_NE(zones, nullptr);
        EXPECT_EQ(zones->flags(), c.word);
        zones->updateDropZonesArray(*viewer->renderState());
        ASSERT_NE(zones->dropZones(), nullptr);
        EXPECT_EQ(zones->dropZones()->size(), c.zones);
    }
}

TEST_F(CanvasDropTest, OrbitCorrectsForRollAndUpsideDownAndTurnsAboutTheSelection)
{
    constexpr double pi = 3.14159265358979323846;
    struct Quadrant {
        double rz, c, s;
    };
    // The expected pair is cos and -sin of the roll, as whole numbers: a roll of -π/2 gives (0,
    // 1). Angles a full turn apart, such as -π/2 and 3π/2, have to give the same pair, and one
    // that is 5e-8 off a quarter turn still counts as a quarter turn.
    const Quadrant quadrants[] = {{0, 1, 0},       {-pi / 2, 0, 1}, {3 * pi / 2, 0, 1}, {pi / 2, 0, -1},
                                  {-3 * pi / 2, 0, -1}, {pi, -1, 0},   {-pi, -1, 0},      {pi / 2 + 5e-8, 0, -1}};
    for (const Quadrant& q : quadrants) {
        // Both outputs start at 9, a value no row expects, so a case that leaves one of them unset
        // fails. The comparison is exact on purpose: a computed cos(π/2) is about 6e-17 and would
        // not equal 0.
        double c = 9, s = 9;
        QVGLViewerBase::orbitRollCorrection(q.rz, c, s);
        EXPECT_EQ(c, q.c) << q.rz;
        EXPECT_EQ(s, q.s) << q.rz;
    }
    struct Row {
        const char* what;
        KWVector3<double> start, d, want;
    };
    const Row rows[] = {
        {"roll 0", {0, 0, 0}, {0.1, 0, 0}, {0.1, 0, 0}},
        {"roll π/2: x becomes y", {0, 0, pi / 2}, {0.1, 0, 0}, {0, 0.1, pi / 2}},
        {"upside down: y the other way", {pi, 0, 0}, {0, 0.1, 0}, {pi, -0.1, 0}},
    };
    const KWPtr<VxCamera> camera = viewer->QVGLViewerBase::getCamera();
    ASSERT_TRUE(camera);
    for (const Row& r : rows) {
        // The camera is put back before each row, since orbit changes it in place and would
        // otherwise start from the previous row's result.
        camera->setEulerRotation(r.start);
        camera->setTranslation(KWVector3<double>(0, 0, 1000));
        viewer->orbit(r.d);
        const KWVector3<double> e = camera->getEulerRotation();
        KWQuat<double> want, got;
        want.setEulerAngles(r.want.x, r.want.y, r.want.z, camera->getRotationOrder());
        camera->getRotation(&got);
        // Rotations are compared as quaternions because different Euler triples can describe the
        // same one. q and -q are also the same rotation, hence the absolute value. A missing turn
        // of 0.1 would give cos(0.05), about 0.99875, far outside the tolerance.
        const double dot = std::fabs(want.w * got.w + want.x * got.x + want.y * got.y + want.z * got.z);
        EXPECT_NEAR(dot, 1.0, 1e-9) << r.what << " (" << e.x << ", " << e.y << ", " << e.z << ")";
    }

    // Two selected layers at x = 0 and x = 100: the camera keeps its distance
    // from (50, 0, 0).
    QVGroup* a = make<QVGroup>(kLayerClass, "A");
    QVGroup* b = make<QVGroup>(kLayerClass, "B");
    scene->addRootNode(a);
    scene->addRootNode(b);
    b->setTranslation(100, 0, kCMTimeZero);
    scene->selectObject(a, false, false);
    // The true in this second call adds B to the selection. With B alone the pivot would be its
    // own position, (100, 0, 0), and the distance from (50, 0, 0) would change.
    scene->selectObject(b, true, false);
    camera->setEulerRotation(KWVector3<double>(0, 0, 0));
    camera->setTranslation(KWVector3<double>(50, 0, 1000));
    viewer->orbit(KWVector3<double>(0, 0.3, 0));
    KWVector3<double> t;
    camera->getTranslation(&t);
    EXPECT_NEAR((t - KWVector3<double>(50, 0, 0)).length(), 1000, 1e-6);
    // The distance check above would also pass for a camera that had not moved. A turn of 0.3 at
    // distance 1000 shifts it sideways by about 1000 × sin(0.3) = 296, so more than 100 shows a
    // real orbit.
    EXPECT_GT(std::fabs(t.x - 50), 100) << "it went round the pivot";

    // A 360 project turns the camera on the spot.
    scene->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(1));
    camera->setTranslation(KWVector3<double>(10, 20, 30));
    viewer->orbit(KWVector3<double>(0, 0.3, 0));
    camera->getTranslation(&t);
    EXPECT_NEAR(t.x, 10, 1e-9);
    EXPECT_NEAR(t.y, 20, 1e-9);
    EXPECT_NEAR(t.z, 30, 1e-9);
    scene->getSettings().set360ProjectMode(static_cast<QV360ProjectMode>(0));
}

} // namespace qvcanvasdropstest

namespace qvcanvasdropstest {

// The image has the project's 1280 × 720 and not the viewer's 800 × 600, whichever way
// render-full-view is set. Both settings are tried because a call that merely left the switch at
// one fixed value would pass with just one of them.
TEST_F(CanvasDropTest, TheRenderedImageIsTheProjectFrameAndPutsTheViewBack)
{
    layerWithImage("A", 200, 100, 0, 0);
    for (const bool fullView : {false, true}) {
        state()->setRenderFullView(fullView);
        // The result is shared with the viewer's caller by shared_ptr and is null when nothing
        // could be rendered, so the test stops there before reading its size.
        const std::shared_ptr<KWBitmap> image = viewer->createRenderedImage();
        ASSERT_NE(image, nullptr) << "no GL render on this machine (see plexa gl-info)";
        EXPECT_EQ(image->getWidth(), 1280) << fullView;
        EXPECT_EQ(image->getHeight(), 720) << fullView;
        EXPECT_EQ(image->getChannelOrder(), KWPixelFormat::kRGBA8) << fullView;
        EXPECT_EQ(state()->getRenderFullView(), fullView) << "render-full-view restored";
        EXPECT_FALSE(scene->getRenderedImageRequested()) << "the 3D grid comes back";
    }
}

} // namespace qvcanvasdropstest

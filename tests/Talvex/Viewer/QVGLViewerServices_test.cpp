// What the viewer does for the controls, tools and overlays it hosts,
// offscreen: recording a channel before a control changes it, the camera
// queries, and making controls from their interface components.

#include "../CompositorObject/QVSceneCanvasTestKit.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <handlewick/HKOnScreenControl.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qvglviewerservicestest {

// A viewer bound to a document's first viewer state without a window.
class ServicesViewer : public QVGLViewer {
public:
    explicit ServicesViewer(QVDocument& document)
    {
        // The document is borrowed, not owned, so the caller must keep it alive for as long as the
        // viewer. It is set before setViewerState runs, so that call already finds it in place.
        _document = &document;
        setViewerState(document.getViewerState(0));
        _width = 800;
        _height = 600;
    }
    // This body runs before the base class destructor, so the base teardown sees a null document
    // instead of the borrowed one.
    ~ServicesViewer() override { _document = nullptr; }
};

// The framework builds a fresh fixture for each test, so nodes, settings and undo steps don't
// carry over from one test to the next. Each test's viewer is a local of the test body and is gone
// before _window is destroyed.
class QVGLViewerServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene is 640 by 480 while ServicesViewer is 800 by 600, so the two sizes can't be
        // mistaken for one another.
        scene().getSettings().width = 640;
        scene().getSettings().height = 480;
    }
    // The three accessors dereference without a check: the fixture relies on a new _window having
    // a document with a scene and a first viewer state.
    QVDocument& document() { return *_window.getDocument(); }
    QVScene& scene() { return *document().getScene(); }
    QVViewerState& state() { return *document().getViewerState(0); }

    QVObjCDocument _window;
};

TEST_F(QVGLViewerServices, AboutToChangeRecordsAValueChannelsUndoAndDirtiesItsObject)
{
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    scene().addRootNodeBefore(box, nullptr);
    ServicesViewer viewer(document());
    rt::UndoManager& undo = *_window.undoManager();
    QVChannelPercent& opacity = box->getOpacityChannel();
    opacity.setValue(kCMTimeZero, 0.75);
    // Setting up may have left undo steps of its own. The open group is closed and the stack
    // emptied, so that a later canUndo can only be answered by what aboutToChangeChannel recorded.
    // The expectation of 0.75 further down also relies on this loop not taking back the value just
    // set.
    undo.closeEventGroup();
    while (undo.canUndo())
        undo.undo();
    ASSERT_FALSE(undo.canUndo());

    // A value channel: its state before the change is recorded, and the
    // object is marked changed.
    std::uint64_t generation = box->getStaticHashGeneration();
    // The call has to come before setValue, because it records the value the channel holds at that
    // moment. Here it records 0.75, the control then writes 0.25, and one undo returns to 0.75.
    viewer.aboutToChangeChannel(&opacity);
    EXPECT_GT(box->getStaticHashGeneration(), generation) << "the object is dirty";
    opacity.setValue(kCMTimeZero, 0.25);
    undo.closeEventGroup();
    ASSERT_TRUE(undo.canUndo()) << "the control's change is one undo step";
    undo.undo();
    EXPECT_DOUBLE_EQ(opacity.getValueAsDouble(kCMTimeZero), 0.75) << "undo brings the value from before the change";

    // A folder records nothing of its own but still dirties its object.
    while (undo.canUndo())
        undo.undo();
    // Read again because the steps above have already moved the generation. Compared with the old
    // number, the check below would pass even if the folder call did nothing.
    generation = box->getStaticHashGeneration();
    viewer.aboutToChangeChannel(&box->getBlendingFolder());
    undo.closeEventGroup();
    EXPECT_FALSE(undo.canUndo()) << "no undo state for a folder";
    EXPECT_GT(box->getStaticHashGeneration(), generation);

    // No expectation follows: the test passes here as long as a null channel is accepted without a
    // crash.
    viewer.aboutToChangeChannel(nullptr); // nothing to record
}

TEST_F(QVGLViewerServices, CameraQueriesFollowTheKindOfTheCurrentCamera)
{
    ServicesViewer viewer(document());
    // In each row nearClip is the opposite of orthographic: of these cameras, only the perspective
    // one is expected to answer with a near plane.
    struct Case {
        const char* what;
        int type;
        bool orthographic;
        bool nearClip;
    };
    const Case cases[] = {
        {"perspective", 1, false, true}, {"left", 2, true, false}, {"top", 4, true, false},
        {"front", 6, true, false},        {"back", 7, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer.selectCamera(c.type, false);
        EXPECT_EQ(viewer.viewIsOrthographic(), c.orthographic);
        HKPlane plane;
        // A marker set before the query, so that a write to d shows up when getNearClip returns
        // false. Only d is watched; a, b and c are not.
        plane.d = 12345;
        EXPECT_EQ(viewer.getNearClip(plane), c.nearClip);
        if (!c.nearClip) {
            EXPECT_EQ(plane.d, 12345) << "no plane: the caller's is left alone";
            continue;
        }
        // The near plane of the perspective camera looks the way the camera
        // looks and keeps the eye on its negative side.
        KWPlane<double> expected;
        // The camera's own plane is the reference, with x, y, z, w matching a, b, c, d. This has
        // to be an ASSERT, since the equation read next means nothing if no plane was filled in.
        ASSERT_TRUE(state().getCurrentCamera()->getNearClip(&expected));
        const KWVector4<double> e = expected.getEquation();
        EXPECT_DOUBLE_EQ(plane.a, e.x);
        EXPECT_DOUBLE_EQ(plane.b, e.y);
        EXPECT_DOUBLE_EQ(plane.c, e.z);
        EXPECT_DOUBLE_EQ(plane.d, e.w);
        const KWVector3<double> eye = viewer.getWorldSpaceEyePosition();
        // Puts the eye into the plane equation; a negative result means the eye lies behind the
        // plane. For example, an eye at z = 10 looking down -z with the plane at z = 9 has normal
        // (0, 0, -1) and d = 9, which gives -10 + 9 = -1.
        EXPECT_LT(plane.a * eye.x + plane.b * eye.y + plane.c * eye.z + plane.d, 0);
        // Rules out a plane without a direction. A plane of (0, 0, 0, -1) would give -1 for any
        // eye and so pass the check above.
        EXPECT_GT(std::fabs(plane.a) + std::fabs(plane.b) + std::fabs(plane.c), 0);
    }
}

TEST_F(QVGLViewerServices, TheTransformWithThePixelAspectLeavesTheSwitchAsItWas)
{
    // With an aspect other than 1, a matrix made without the compensation can be told from one
    // made with it.
    scene().getSettings().pixelAspectRatio = 2.0;
    ServicesViewer viewer(document());
    viewer.selectCamera(1, false);
    // Both starting values are needed: a call that always left the switch on would pass with true
    // alone, and one that always left it off would pass with false alone.
    for (const bool was : {false, true}) {
        SCOPED_TRACE(was);
        // The reference matrix is taken with the switch on, and only then is the switch put to the
        // value under test. In the false round getWorldToViewWithPAR must therefore give the
        // compensated matrix although the switch is off, and leave it off.
        state().setCompensateAspectRatio(true);
        KWMatrix44Tmpl<double> compensated;
        viewer.getWorldToView(compensated);
        state().setCompensateAspectRatio(was);
        KWMatrix44Tmpl<double> withPAR;
        viewer.getWorldToViewWithPAR(withPAR);
        EXPECT_EQ(state().getCompensateAspectRatio(), was);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_DOUBLE_EQ(withPAR(r, c), compensated(r, c)) << r << ", " << c;
    }
}

// A control that shows what it was made with.
class MadeControl : public HKOnScreenControl {
public:
    MadeControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel,
                QVGLViewer* viewer)
        : HKOnScreenControl(host, view, object, channel), viewer(viewer)
    {
    }
    QVGLViewer* viewer;
};

// Holds what the latest create call received. The count is needed beside the pointers, because a
// null channel can mean either that create was not called or that it was called with null, which
// is what the tool and overlay rows expect.
struct Made {
    int calls = 0;
    QVChannelBase* channel = nullptr;
    HKObjectDelegate* object = nullptr;
};

// Shared by the three components below, which differ in their base class and so in the viewer
// method that accepts them. The object pointer is only noted, not owned, so it may be used later
// only while something else keeps the delegate alive.
std::unique_ptr<QVUIObject> make(Made& made, QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                 HKViewDelegate* view, HKObjectDelegate* object)
{
    ++made.calls;
    made.channel = channel;
    made.object = object;
    return std::make_unique<MadeControl>(host, view, object, channel, viewer);
}

class ControlComponent : public QVOnScreenControlComponent {
public:
    ControlComponent() : QVOnScreenControlComponent(KWUUID(), KWUUID(), KWString("Control"), false, false) {}
    std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return make(made, viewer, channel, host, view, object);
    }
    Made made;
};

class ToolComponent : public QVToolComponent {
public:
    ToolComponent() : QVToolComponent(KWUUID(), KWUUID()) {}
    std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return make(made, viewer, channel, host, view, object);
    }
    Made made;
};

class OverlayComponent : public QVOverlayComponent {
public:
    OverlayComponent() : QVOverlayComponent(KWUUID(), KWUUID()) {}
    std::unique_ptr<QVUIObject> create(QVGLViewer* viewer, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return make(made, viewer, channel, host, view, object);
    }
    Made made;
};

// Stands for a component that declines to make a control.
class NothingComponent : public QVOverlayComponent {
public:
    NothingComponent() : QVOverlayComponent(KWUUID(), KWUUID()) {}
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase*, HKHostDelegate*, HKViewDelegate*,
                                       HKObjectDelegate*) override
    {
        return nullptr;
    }
};

TEST_F(QVGLViewerServices, ComponentsMakeTheirControlsWithTheViewerAndAnObjectDelegateTheyKeep)
{
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    scene().addRootNodeBefore(box, nullptr);
    QVChannelBase* channel = &box->getOpacityChannel();
    ServicesViewer viewer(document());

    // Which channel the component's create and the object delegate get.
    ControlComponent control;
    ToolComponent tool;
    OverlayComponent overlay;
    struct Case {
        const char* what;
        // Locals are destroyed in reverse order, so the controls held here go before the
        // components and before the viewer they point to.
        std::unique_ptr<HKOnScreenControl> made;
        // A reference to the component's own record, so the loop reads what create stored there.
        const Made& seen;
        QVChannelBase* createChannel;
        QVChannelBase* delegateChannel;
    };
    Case cases[] = {
        {"onscreen control", viewer.createOSCWithComponent(&control, channel), control.made, channel, channel},
        {"tool", viewer.createToolWithComponent(&tool, channel), tool.made, nullptr, channel},
        {"overlay", viewer.createOverlayWithComponent(&overlay), overlay.made, nullptr, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.made, nullptr);
        EXPECT_EQ(c.seen.calls, 1);
        EXPECT_EQ(c.seen.channel, c.createChannel);
        // Shows that the viewer returns the very control the component built, and gives access to
        // the viewer stored in it.
        auto* made = dynamic_cast<MadeControl*>(c.made.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->viewer, &viewer);
        // The viewer is both the host and the view delegate. The casts pick the matching base,
        // whose address within the object may differ from that of the viewer itself.
        EXPECT_EQ(made->hostDelegate(), static_cast<HKHostDelegate*>(&viewer));
        EXPECT_EQ(made->viewDelegate(), static_cast<HKViewDelegate*>(&viewer));
        // The object delegate lives as long as the control and works on the
        // channel for this viewer.
        auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(c.seen.object);
        // The delegate is used here after create has returned, so it must still be alive, kept by
        // the control.
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(made->objectDelegate(), c.seen.object);
        EXPECT_EQ(delegate->getChannel(), c.delegateChannel);
    }

    NothingComponent nothing;
    EXPECT_EQ(viewer.createOverlayWithComponent(&nothing), nullptr) << "no control: nothing is answered";
    EXPECT_EQ(viewer.createOverlayWithComponent(static_cast<QVOverlayComponent*>(nullptr)), nullptr);
}

// The notices the host-delegate services post, each alone: a drag step 4, a
// finished change 8, the scene list 16, the inspector 0x80000, a path and a
// shape the same 0x1000000; the end of a proxy render posts 2 every time,
// also when it was not counted.
TEST_F(QVGLViewerServices, EachNoticeServicePostsItsOwnWord)
{
    // Notices are delivered only while an application takes them.
    QVApplication app{nullptr};
    app.noUI = true;
    QVApplication* const previousApp = theApp;
    theApp = &app;
    // Puts theApp back on every way out, including the early return of a failed ASSERT. It is
    // declared after app and so destroyed first, which means theApp is never left pointing at a
    // destroyed application.
    struct Restore {
        QVApplication* previous;
        ~Restore() { theApp = previous; }
    } restore{previousApp};
    // The words each delivery brings, ORed together since the last look.
    struct Recorder : QVNotificationManager::QVInterfaceObserver {
        std::uint32_t flags = 0;
        void notify(std::uint32_t f) override { flags |= f; }
    } recorder;
    QVNotificationManager* manager = document().getNotificationManager();
    ASSERT_NE(manager, nullptr);
    // With automatic processing off, notices wait for processNotifications. The call that follows
    // clears out those already pending before the recorder is attached, so they aren't counted for
    // the first row.
    manager->setIsProcessingAutomatically(false);
    manager->processNotifications();
    manager->addObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder), 0,
                         QVNotificationManager::QVObserver::interfaceObserver);
    ServicesViewer viewer(document());
    const struct {
        const char* what;
        void (*post)(QVGLViewer&);
        std::uint32_t flags;
    } rows[] = {
        {"notifyChangeDelta", [](QVGLViewer& v) { v.notifyChangeDelta(); }, 4u},
        {"notifyChangeDone", [](QVGLViewer& v) { v.notifyChangeDone(); }, 8u},
        {"notifySceneChange", [](QVGLViewer& v) { v.notifySceneChange(); }, 16u},
        {"notifyInspectorContentsChanged", [](QVGLViewer& v) { v.notifyInspectorContentsChanged(); }, 0x80000u},
        {"notifyPathChanged", [](QVGLViewer& v) { v.notifyPathChanged(); }, 0x1000000u},
        {"notifyShapeChanged", [](QVGLViewer& v) { v.notifyShapeChanged(); }, 0x1000000u},
        {"postNotification", [](QVGLViewer& v) { v.postNotification(0x40); }, 0x40u},
        {"decProxyRend uncounted", [](QVGLViewer& v) { v.decProxyRend(); }, 2u},
        {"decProxyRend after one inc",
         [](QVGLViewer& v) {
             v.incProxyRend();
             v.decProxyRend();
         },
         2u},
        {"incProxyRend twice",
         [](QVGLViewer& v) {
             v.incProxyRend();
             v.incProxyRend();
         },
         0u},
        {"decProxyRend from two", [](QVGLViewer& v) { v.decProxyRend(); }, 0u},
        {"decProxyRend from one", [](QVGLViewer& v) { v.decProxyRend(); }, 2u},
    };
    // All rows share one viewer, so the order of the proxy rows matters. The count goes 0 to 0
    // (posts 2), 0 to 1 to 0 (posts 2), 0 to 2 (nothing), 2 to 1 (nothing), 1 to 0 (posts 2).
    // Moving or removing one of these rows changes what the later ones should expect.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        recorder.flags = 0;
        r.post(viewer);
        manager->processNotifications();
        EXPECT_EQ(recorder.flags, r.flags);
    }
    // The recorder is a local, while the manager comes from the document, which outlives the test
    // body; left registered, it would be a dangling observer.
    manager->removeObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&recorder));
    // Also shows that the uncounted decrement did not take the count below zero; otherwise the
    // balanced rows after it would end at -1.
    EXPECT_EQ(viewer.proxyRendCount(), 0);
    // The predicates are given the words posted above: the steps of a change, 4 and 8, concern
    // channels, and 16 concerns the scene list alone.
    EXPECT_TRUE(viewer.channelChanged(4));
    EXPECT_TRUE(viewer.channelChanged(8));
    EXPECT_FALSE(viewer.channelChanged(16));
    EXPECT_TRUE(viewer.sceneListChanged(16));
    EXPECT_FALSE(viewer.sceneListChanged(8));
    // Every bit is set, so no word at all makes these two answer true.
    EXPECT_FALSE(viewer.timeRangeChanged(0xFFFFFFFFu));
    EXPECT_FALSE(viewer.objectEnableChanged(0xFFFFFFFFu));
}

// A tool made current by identifier works on the given channel's object:
// the channel goes to its object delegate, the component's create gets none.
class MadeTool : public QVTool {
public:
    MadeTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
        : QVTool(host, view, object, channel)
    {
    }
    KWUUID getClassID() const override { return KWUUID(1, 2, 3, 4); }
};

class MadeToolComponent : public QVToolComponent {
public:
    MadeToolComponent() : QVToolComponent(KWUUID(1, 2, 3, 4), KWUUID()) {}
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        // Records as make does, but has to build a QVTool, since makeTool hands back a tool and
        // not a plain control.
        ++made.calls;
        made.channel = channel;
        made.object = object;
        return std::make_unique<MadeTool>(host, view, object, channel);
    }
    Made made;
};

TEST_F(QVGLViewerServices, AToolMadeForAChannelHasItAsItsObjectDelegatesSubject)
{
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    scene().addRootNodeBefore(box, nullptr);
    QVChannelBase* channel = box->getRootChannel();
    ServicesViewer viewer(document());

    MadeToolComponent component;
    std::shared_ptr<QVTool> tool = viewer.makeTool(&component, channel);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(component.made.calls, 1);
    EXPECT_EQ(component.made.channel, nullptr) << "the component's create gets no channel";
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(component.made.object);
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(tool->objectDelegate(), component.made.object) << "the tool keeps the delegate it was made with";
    EXPECT_EQ(delegate->getChannel(), channel);
    // The delegate was given only the channel, so this shows that it finds the owning object from
    // it. The cast gives the address of the box's manipulator base for the comparison.
    EXPECT_EQ(delegate->getObjectManipulator(), static_cast<QVObjectManipulator*>(box));

    // The second call overwrites component.made, so the delegate is read from the tool itself
    // below. Without a channel the tool still gets a delegate, one whose channel is null.
    std::shared_ptr<QVTool> plain = viewer.makeTool(&component, nullptr);
    ASSERT_NE(plain, nullptr);
    auto* none = dynamic_cast<QVOSCObjectDelegate*>(plain->objectDelegate());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getChannel(), nullptr);
}

} // namespace qvglviewerservicestest

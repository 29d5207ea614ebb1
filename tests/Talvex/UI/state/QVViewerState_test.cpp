// The viewer state: pan and zoom per camera type, the copy rules, the
// option switches, its cameras and the "viewer" element it writes and reads.

#include "Talvex/CompositorObject/QVSceneCanvasTestKit.h"
#include "Talvex/Document/DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Hands a "viewer" element to a state, as the document does.
class VsViewerParent : public KWSerializer {
public:
    // Keeps a reference and owns nothing, so the state must outlive the parse that uses this
    // handler.
    explicit VsViewerParent(QVViewerState& state) : _state(state) {}
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // The scope is pushed before any child arrives, because the tag numbers compared in
        // parseElement belong to a scope and mean nothing without it.
        stream.pushScope(QVViewerStateScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // A matching element makes the state the handler for what is nested in it. Any other
        // element is accepted and ignored, so a wrong tag would not fail the parse. It would show
        // later as values that were not restored.
        if (element.getTag() == 83)
            stream.pushHandler(&_state);
        return true;
    }

private:
    QVViewerState& _state;
};

// Returns the state's complete element as text. writeHeader opens the element and endElement
// closes it, so the body has to be written between the two, and the string is taken after close().
// The 5 and 0 are the same pair vsRead passes to setVersion, which keeps both directions on one
// format.
std::string vsWrite(QVViewerState& state)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 0);
    state.writeHeader(stream, false);
    state.writeBody(stream, false, true, true);
    stream.endElement();
    stream.close();
    return out.str();
}

// Parses text into an existing state. It returns void and takes the state by reference because
// ASSERT_TRUE can only be used in a void function. A failed parse ends this helper but not the
// calling test, which goes on with whatever the state holds by then.
void vsRead(const std::string& body, QVViewerState& state)
{
    // A whole element as written, or the children of one.
    const std::string xml =
        body.find("<viewer") != std::string::npos ? body : "<viewer subview=\"1\">" + body + "</viewer>";
    // Bare children such as "<zoom>0</zoom>" arrive here inside a viewer element of subview 1. A
    // body that starts with "<viewmode>" is wrapped too, since "<viewm" does not match "<viewer".
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.setVersion(5, 0);
    VsViewerParent parent(state);
    stream.pushHandler(&parent);
    ASSERT_TRUE(stream.parse()) << xml;
}

// Returns the position of the first match. A miss is recorded as a failure without stopping the
// test, and the caller then gets npos, the largest size_t, to use in its order comparisons.
std::size_t vsAt(const std::string& text, const std::string& what)
{
    const std::size_t p = text.find(what);
    EXPECT_NE(p, std::string::npos) << what << " in " << text;
    return p;
}

// Googletest builds a new fixture for each test, so every test starts with its own scratch
// preferences. That matters here because a new state reads the preferences and several setters
// write them.
class QVViewerStateTest : public ::testing::Test {
protected:
    doctest::ScratchPreferences _preferences;
};

} // namespace

TEST_F(QVViewerStateTest, ANewStateTakesThePreferencesAndStartsOnThePerspectiveCamera)
{
    // The preferences have to be set before the state is made, since the constructor is what reads
    // them. The two switches are set to false because a state that ignores the preferences starts
    // with both of them true, as the host test below shows.
    _preferences.store().setOSCOptions(0x6);
    _preferences.store().setOverlayOptions(0x1EA0C);
    _preferences.store().setShowToolInfo(false);
    _preferences.store().setCompensateAspectRatio(false);
    QVViewerState state(2);
    EXPECT_EQ(state.getSubview(), 2u);
    EXPECT_EQ(state.getOSCOptions(), 0x6u);
    EXPECT_EQ(state.getOverlayOptions(), 0x1EA0Cu);
    EXPECT_FALSE(state.getShowToolInfo());
    EXPECT_FALSE(state.getCompensateAspectRatio());
    // No preference was set for these three, so they show the starting values: frame blending and
    // drop zones on, depth of field off.
    EXPECT_TRUE(state.getShowFrameBlending());
    EXPECT_FALSE(state.getShowDepthOfField());
    EXPECT_TRUE(state.getUseDropZones());
    EXPECT_EQ(state.getCameraType(), 1u);
    EXPECT_EQ(state.getPreviousCameraType(), 1u);
    ASSERT_TRUE(state.getCurrentCamera());
    // The current camera is the same object as the perspective camera, not an equal copy, so
    // moving one moves the other.
    EXPECT_EQ(state.getCurrentCamera().get(), state.getPerspectiveCamera().get());
    KWVector3<double> t;
    state.getPerspectiveCamera()->getTranslation(&t);
    EXPECT_EQ(t.z, 1000);
    EXPECT_EQ(state.getPerspectiveCamera()->getAngleOfView(), 45);
    EXPECT_EQ(state.getPerspectiveCamera()->getCameraModel(), kCameraModelFrame);
    // Checked without calling getZoom or getPan first, because asking for a setting creates the
    // entry of the current type and the map would no longer be empty.
    EXPECT_TRUE(state.getPanZoomMap().empty());
}

TEST_F(QVViewerStateTest, AStateMadeForAHostReadsNoPreferences)
{
    // Each stored value differs from the one expected of the hosted state, so a single preference
    // that slips through changes a result below.
    _preferences.store().setOSCOptions(0x6);
    _preferences.store().setOverlayOptions(0x30);
    _preferences.store().setShowToolInfo(false);
    _preferences.store().setCompensateAspectRatio(false);
    _preferences.store().setDynamicResolution(true);
    QVApplication app;
    app.noUI = true;
    app.hosted = true;
    QVApplication* previous = theApp;
    theApp = &app;
    // The constructor looks at theApp, so the hosted application is put in place just for this one
    // construction. The old pointer goes back at once, because app is a local that must not stay
    // reachable through the global.
    const QVViewerState hosted;
    theApp = previous;
    EXPECT_FALSE(hosted.getDynamicResolution());
    EXPECT_EQ(hosted.getOSCOptions(), 0u);
    EXPECT_EQ(hosted.getOverlayOptions(), 0u);
    EXPECT_TRUE(hosted.getShowToolInfo());
    EXPECT_TRUE(hosted.getCompensateAspectRatio());
    // The counterpart: with the former application back, a new state picks up 0x6. This proves
    // that the store did hold the values the hosted state left alone.
    const QVViewerState own;
    EXPECT_EQ(own.getOSCOptions(), 0x6u);
}

TEST_F(QVViewerStateTest, PanAndZoomBelongToTheCurrentCameraTypeAndAskingCreatesTheEntry)
{
    QVViewerState state;
    // This read already inserts the entry for type 1 with the defaults zoom 1, mode 1 and
    // centered.
    EXPECT_EQ(state.getZoom(), 1.0);
    EXPECT_EQ(state.getZoomMode(), 1u);
    EXPECT_TRUE(state.getKeepCentered());
    ASSERT_EQ(state.getPanZoomMap().count(1), 1u) << "reading created the entry of type 1";
    state.setZoom(2);
    state.setPan(10, 20);
    // Switching the type changes which entry the getters and setters work on. Type 4 starts at
    // zoom 1 and gets 0.5, while type 1 keeps zoom 2 and pan (10, 20) and shows them again after
    // the switch back.
    state.setCameraType(4);
    EXPECT_EQ(state.getZoom(), 1.0);
    state.setZoom(0.5);
    state.setCameraType(1);
    EXPECT_EQ(state.getZoom(), 2.0);
    EXPECT_EQ(state.getPan().x, 10);
    EXPECT_EQ(state.getPanY(), 20);
    // The settings come back as a reference into the map, so a write through it is stored. Any
    // number can be a key, also one that is not the current type. The map ends with three entries:
    // 1, 4 and 77.
    QVViewPanZoomSettings& node = state.getPanZoomSettings(77);
    node.zoom = 3;
    EXPECT_EQ(state.getPanZoomSettings(77).zoom, 3);
    EXPECT_EQ(state.getPanZoomMap().size(), 3u);
}

TEST_F(QVViewerStateTest, CopiesKeepTheDisplaySettingsAndStartTheirCamerasAfresh)
{
    QVViewerState state(3);
    state.setResolutionMode(1);
    state.setViewMode(3);
    // The toggle saves the present mode, 3, and switches to 7. The saved mode is a second value
    // that a copy has to carry along, which the toggles further down check.
    state.toggleCurrentAlphaViewMode();
    EXPECT_EQ(state.getViewMode(), 7u);
    state.setOSCOptions(9);
    state.setOverlayOptions(0x30);
    state.setRenderQuality(6);
    state.setShowLighting(false);
    state.setShowMotionBlur(true);
    state.setRenderFullView(true);
    state.setUseDropZones(false);
    state.setFullscreenViewOffset(KWVector2<int>(4, 5));
    state.setCameraType(4);
    state.setZoom(3);
    state.setCameraName("Top");
    state.setShownInViewer(true);

    QVViewerState copy(state);
    EXPECT_EQ(copy.getSubview(), 3u);
    EXPECT_EQ(copy.getResolutionMode(), 1u);
    EXPECT_EQ(copy.getOSCOptions(), 9u);
    EXPECT_EQ(copy.getOverlayOptions(), 0x30u);
    EXPECT_EQ(copy.getRenderQuality(), 6u);
    EXPECT_FALSE(copy.getShowLighting());
    EXPECT_TRUE(copy.getShowMotionBlur());
    EXPECT_TRUE(copy.getRenderFullView());
    EXPECT_FALSE(copy.getUseDropZones());
    EXPECT_EQ(copy.getFullscreenViewOffset().y, 5);
    // From here on the copy differs from its source on purpose. The source has camera type 4, the
    // name "Top", a zoom entry and the shown flag, while the copy begins like a new state on type
    // 1 with a perspective camera of its own.
    EXPECT_EQ(copy.getCameraType(), 1u);
    EXPECT_TRUE(copy.getCameraName().empty());
    EXPECT_FALSE(copy.isShownInViewer());
    // Must come before any pan or zoom getter is called on the copy, since that call would add an
    // entry.
    EXPECT_TRUE(copy.getPanZoomMap().empty());
    EXPECT_NE(copy.getPerspectiveCamera().get(), state.getPerspectiveCamera().get());
    // The alpha toggle goes back to the mode saved in the original.
    copy.toggleCurrentAlphaViewMode();
    EXPECT_EQ(copy.getViewMode(), 3u);
    state.toggleCurrentAlphaViewMode();
    EXPECT_EQ(state.getViewMode(), 3u);

    QVViewerState other;
    // The source has quality 6, so the 0 set here can survive only if cloneSettings leaves the
    // render quality alone.
    other.setRenderQuality(0);
    other.cloneSettings(state);
    EXPECT_EQ(other.getOSCOptions(), 9u);
    EXPECT_EQ(other.getOverlayOptions(), 0x30u);
    EXPECT_EQ(other.getRenderQuality(), 0u) << "cloneSettings copies the options only";
}

TEST_F(QVViewerStateTest, SwitchesAndThePreferencesTheyWrite)
{
    QVViewerState state;
    // Clearing the mask first lets the next checks compare the whole stored value. Snapping is bit
    // 16, so the preference reads exactly 1 << 16 when it is on and 0 when it is off.
    state.setOverlayOptions(0);
    state.setSnapping(true);
    EXPECT_TRUE(state.isSnapping());
    EXPECT_EQ(_preferences.store().getOverlayOptions(), 1u << 16);
    state.setSnapping(false);
    EXPECT_FALSE(state.isSnapping());
    EXPECT_EQ(_preferences.store().getOverlayOptions(), 0u);

    // Bit 15 is the master switch for both displays. The grid needs bits 15 and 13 together, the
    // slivers bits 15 and 14, and bit 13 without bit 15 shows nothing.
    struct Row {
        std::uint32_t overlay;
        bool grid, slivers;
    } rows[] = {
        {0, false, false},
        {1u << 13, false, false},
        {(1u << 15) | (1u << 13), true, false},
        {(1u << 15) | (1u << 14), false, true},
        {(1u << 15) | (1u << 14) | (1u << 13), true, true},
    };
    for (const Row& r : rows) {
        state.setOverlayOptions(r.overlay);
        EXPECT_EQ(state.isDisplay3DGrid(), r.grid) << r.overlay;
        EXPECT_EQ(state.isDisplaySlivers(), r.slivers) << r.overlay;
    }

    state.setOSCOptions(0x12);
    state.setOverlayOptions(0x44);
    state.setCompensateAspectRatio(false);
    // Stores the state's present options as the preferences, so that later states start with them.
    // It does not reset this state.
    state.setViewerDefaultState();
    EXPECT_EQ(_preferences.store().getOSCOptions(), 0x12u);
    EXPECT_EQ(_preferences.store().getOverlayOptions(), 0x44u);
    EXPECT_FALSE(_preferences.store().getCompensateAspectRatio());
    state.setShowToolInfo(false);
    EXPECT_FALSE(_preferences.store().getShowToolInfo());

    // Pairs of resolution mode and expected factor. Mode 1 halves and mode 2 quarters the
    // resolution. Mode 0 and numbers without a meaning, such as 3 and 9, give the full size.
    const double factors[][2] = {{0, 1}, {1, 0.5}, {2, 0.25}, {3, 1}, {9, 1}};
    for (const auto& f : factors) {
        state.setResolutionMode(static_cast<std::uint32_t>(f[0]));
        // Both start at 0, which is not an expected factor, so an output the call leaves untouched
        // fails the comparison.
        double x = 0, y = 0;
        state.getResolution(x, y);
        EXPECT_EQ(x, f[1]);
        EXPECT_EQ(y, f[1]);
        EXPECT_EQ(state.getResolution().first, static_cast<float>(f[1]));
    }
}

TEST_F(QVViewerStateTest, WritesItsElementsInOrderAndCamerasOnlyWhenMoved)
{
    QVViewerState state(1);
    state.setViewMode(7);
    state.setCameraType(0);
    // Zoom and pan go into the entry of type 0 because the camera type was set just before. In the
    // other order they would land under type 1 and the panZoom line expected below would not
    // match.
    state.setZoom(0.5);
    state.setPan(3, -4);
    // Asking is enough to create the entry for type 6, and an entry that still has its default
    // values is written too.
    state.getPanZoomSettings(6);
    std::string text = vsWrite(state);
    EXPECT_NE(text.find("<viewer subview=\"1\">"), std::string::npos) << text;
    EXPECT_EQ(text.find("<viewmode>"), std::string::npos) << "analysis modes are not saved";
    // The blank after "<camera" matters: without it the search would also find "<cameraType>" and
    // "<cameraName".
    EXPECT_EQ(text.find("<camera "), std::string::npos) << "no camera moved";
    EXPECT_EQ(text.find("<zoom>"), std::string::npos) << "the old single-view elements are not written";
    const char* order[] = {"<resolutionMode>", "<dynamicResolution>", "<overlayOptions>", "<oscOptions>",
                           "<compensateAspectRatio>", "<renderFields>", "<showMotionBlur>",
                           "<showFrameBlending>", "<showLighting>", "<showShadows>", "<showReflection>",
                           "<showDepthOfField>", "<renderFullView>", "<renderQuality>", "<textRenderQuality>",
                           "<showHighQualityResampling>", "<showShapeAntialiasing>",
                           "<show3DIntersectionAntialiasing>", "<cameraType>0</cameraType>", "<cameraName",
                           "<mirrorHMD>",
                           "<panZoom camera=\"0\" zoom=\"0.5\" panX=\"3\" panY=\"-4\" mode=\"1\" centered=\"1\"",
                           "<panZoom camera=\"6\""};
    // Each element has to start after the one before it. Starting from 0 works for the first one
    // as well, since the opening viewer tag lies in front of it.
    std::size_t last = 0;
    for (const char* element : order) {
        const std::size_t p = vsAt(text, element);
        EXPECT_GT(p, last) << element;
        last = p;
    }

    state.setViewMode(1);
    // A new perspective camera stands at z 1000, so z 900 counts as moved and the camera is now
    // written.
    state.getPerspectiveCamera()->setTranslation(KWVector3<double>(0, 0, 900));
    QVScene scene(nullptr);
    scene.getSettings().width = 640;
    scene.getSettings().height = 480;
    // An orthographic camera is made on request and fitted to the scene, so the scene size must be
    // set first. It comes back below as the filmback of 640 by 480.
    KWPtr<VxSimpleCamera> top = state.getOrthoCamera(4, &scene);
    ASSERT_TRUE(top);
    state.getOrthoCamera(5, &scene); // made but never turned: not written
    top->setRotation(KWQuat<double>().setEulerAngles(-1.0, 0.3, 0, kRotationOrderZXY));
    text = vsWrite(state);
    EXPECT_NE(text.find("<viewmode>1</viewmode>"), std::string::npos);
    // Cameras are written by rising type and before all panZoom elements, so type 1 comes first,
    // then its position, then type 4.
    const std::size_t perspective = vsAt(text, "<camera type=\"1\">");
    EXPECT_LT(perspective, vsAt(text, "<position x=\"0\" y=\"0\" z=\"900\"/>"));
    const std::size_t ortho = vsAt(text, "<camera type=\"4\">");
    EXPECT_LT(perspective, ortho);
    EXPECT_LT(ortho, vsAt(text, "<panZoom"));
    EXPECT_EQ(text.find("<camera type=\"5\""), std::string::npos);
    EXPECT_NE(text.find("<filmback x=\"640\" y=\"480\"/>"), std::string::npos) << text;
}

TEST_F(QVViewerStateTest, ReadingRestoresWhatWasWritten)
{
    // Every value set here differs from what a new state has, so a value that is not read back
    // cannot pass by being the default.
    QVViewerState source(1);
    source.setResolutionMode(2);
    source.setRenderQuality(6);
    source.setShowLighting(false);
    source.setOverlayOptions(0x1234);
    source.setCameraType(4);
    source.setCameraName("Top");
    source.setZoom(0.25);
    source.setPan(12, 34);
    source.setKeepCentered(false);
    source.getPerspectiveCamera()->setTranslation(KWVector3<double>(1, 2, 3));
    QVScene scene(nullptr);
    scene.getSettings().width = 640;
    scene.getSettings().height = 480;
    // Four times 0.5 is a quaternion of length 1, hence a valid rotation. It marks the camera as
    // modified, without which it would not be written.
    source.getOrthoCamera(4, &scene)->setRotation(KWQuat<double>(0.5, 0.5, 0.5, 0.5));

    QVViewerState copy(1);
    vsRead(vsWrite(source), copy);
    EXPECT_EQ(copy.getResolutionMode(), 2u);
    EXPECT_EQ(copy.getRenderQuality(), 6u);
    EXPECT_FALSE(copy.getShowLighting());
    EXPECT_EQ(copy.getOverlayOptions(), 0x1234u);
    EXPECT_EQ(copy.getCameraType(), 4u);
    EXPECT_EQ(copy.getCameraName(), KWString("Top"));
    // Reading alone notes that a camera was chosen and that the state is worth writing. The state
    // counts as shown only after cameraLoaded has run with a scene.
    EXPECT_TRUE(copy.getCameraTypeLoaded());
    EXPECT_TRUE(copy.isToBeWritten());
    EXPECT_FALSE(copy.isShownInViewer());
    EXPECT_EQ(copy.getZoom(), 0.25);
    EXPECT_EQ(copy.getPanX(), 12);
    EXPECT_FALSE(copy.getKeepCentered());
    KWVector3<double> t;
    copy.getPerspectiveCamera()->getTranslation(&t);
    EXPECT_EQ(t.x, 1);
    EXPECT_EQ(t.z, 3);

    // The camera read from the file survives the first fit: cameraLoaded
    // stamps it with the scene size and makes it current.
    KWPtr<VxSimpleCamera> read4 = copy.getOrthoCameraSlot(4);
    ASSERT_TRUE(read4);
    EXPECT_TRUE(dynamic_cast<QVOrthoCamera*>(read4.get())->isModified());
    EXPECT_TRUE(copy.cameraLoaded(&scene));
    EXPECT_TRUE(copy.isShownInViewer());
    EXPECT_EQ(copy.getCurrentCamera().get(), read4.get());
    // The scene still has the size the camera was stamped with, so the request returns the camera
    // that was read and keeps its rotation.
    EXPECT_EQ(copy.getOrthoCamera(4, &scene).get(), read4.get());
    // A new scene size makes a new fitted camera.
    scene.getSettings().width = 800;
    KWPtr<VxSimpleCamera> refitted = copy.getOrthoCamera(4, &scene);
    // The pointer read4 still holds the old camera, so its address cannot be reused and the
    // comparison is meaningful.
    EXPECT_NE(refitted.get(), read4.get());
    EXPECT_FALSE(dynamic_cast<QVOrthoCamera*>(refitted.get())->isModified());
    EXPECT_EQ(refitted->getFilmback().x, 800);
}

TEST_F(QVViewerStateTest, ReadClampsValuesThatWouldBreakTheView)
{
    // A zoom of zero, below zero, infinite or not a number becomes 1, and a pan that is infinite
    // or not a number becomes 0. Each value is judged on its own: a bad zoom leaves a pan of (5,
    // 6) as it is. Finite positive zooms pass unchanged, from 0.004 up to 2000.
    struct Row {
        const char* body;
        double zoom, panX, panY;
    } rows[] = {
        {"<panZoom camera=\"1\" zoom=\"0\" panX=\"5\" panY=\"6\"/>", 1, 5, 6},
        {"<panZoom camera=\"1\" zoom=\"-2\"/>", 1, 0, 0},
        {"<panZoom camera=\"1\" zoom=\"nan\" panX=\"nan\" panY=\"inf\"/>", 1, 0, 0},
        {"<panZoom camera=\"1\" zoom=\"inf\" panX=\"-inf\" panY=\"7\"/>", 1, 0, 7},
        {"<panZoom camera=\"1\" zoom=\"0.004\" panX=\"1.5\"/>", 0.004, 1.5, 0}, // a fit may store a small zoom
        {"<panZoom camera=\"1\" zoom=\"2000\"/>", 2000, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        QVViewerState state;
        vsRead(r.body, state);
        EXPECT_EQ(state.getZoom(), r.zoom);
        EXPECT_EQ(state.getPanX(), r.panX);
        EXPECT_EQ(state.getPanY(), r.panY);
    }
    // The old single-view elements go into the active camera's entry, with
    // the same clamps.
    QVViewerState old;
    vsRead("<zoom>0</zoom><zoomMode>2</zoomMode><panX>nan</panX><panY>9</panY><keepCentered>0</keepCentered>", old);
    // The values are found under type 0. A zoom mode of 2 and a vertical pan of 9 differ from
    // those of a new entry, so they cannot come from an entry that this request has just made.
    const QVViewPanZoomSettings& entry = old.getPanZoomSettings(0);
    EXPECT_EQ(entry.zoom, 1);
    EXPECT_EQ(entry.zoomMode, 2u);
    EXPECT_EQ(entry.panX, 0);
    EXPECT_EQ(entry.panY, 9);
    EXPECT_FALSE(entry.keepCentered);

    QVViewerState ranges;
    // Out of range values are handled per element: camera type 12 falls back to 0, while
    // resolution mode 5 is lowered to 2, the highest with a factor of its own. View mode 7 is
    // accepted on reading although it is not written.
    vsRead("<cameraType>12</cameraType><resolutionMode>5</resolutionMode><viewmode>7</viewmode>", ranges);
    EXPECT_EQ(ranges.getCameraType(), 0u);
    EXPECT_EQ(ranges.getResolutionMode(), 2u);
    EXPECT_EQ(ranges.getViewMode(), 7u);
    EXPECT_FALSE(ranges.getCameraTypeLoaded()) << "no camera and no name followed the type";
    QVViewerState named;
    // A camera name after the type is enough to count as a chosen camera, even without a camera
    // element.
    vsRead("<cameraType>3</cameraType><cameraName>Right</cameraName>", named);
    EXPECT_TRUE(named.getCameraTypeLoaded());
}

// Depth of field starts off; a file that stores the switch keeps what it
// stores, one without it (an older file) reads it as off.
TEST_F(QVViewerStateTest, DepthOfFieldIsOffUnlessTheFileStoresItOn)
{
    // The first row has another switch in place of this one, which stands for a file that does not
    // store depth of field.
    const struct {
        const char* body;
        bool on;
    } rows[] = {
        {"<showLighting>1</showLighting>", false},
        {"<showDepthOfField>1</showDepthOfField>", true},
        {"<showDepthOfField>0</showDepthOfField>", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        QVViewerState state(1);
        vsRead(r.body, state);
        EXPECT_EQ(state.getShowDepthOfField(), r.on);
        // Written back as read.
        QVViewerState again(1);
        vsRead(vsWrite(state), again);
        EXPECT_EQ(again.getShowDepthOfField(), r.on);
    }
    // The switch is written even when it is off, so a new file states the value and does not rely
    // on the rule for a missing element.
    QVViewerState fresh(2);
    EXPECT_NE(vsWrite(fresh).find("<showDepthOfField>0</showDepthOfField>"), std::string::npos) << vsWrite(fresh);
}

TEST_F(QVViewerStateTest, CleanUpForgetsNodeCamerasThatAreGone)
{
    QVScene scene(nullptr);
    auto* camera = new QVCamera(nullptr, "Camera", 0);
    scene.addRootNodeBefore(camera, nullptr);
    auto* box = new qvcanvastest::StubElement("box", nullptr);
    scene.addRootNodeBefore(box, nullptr);
    // A node camera's type is the instance ID of its node, so the same numbers serve as camera
    // types and as keys of the pan and zoom map.
    const std::uint32_t cameraID = camera->getInstanceID();
    const std::uint32_t boxID = box->getInstanceID();
    // These two IDs must belong to no node in the scene. They differ only in that the second one
    // is made the current type.
    const std::uint32_t gone = 4000;
    const std::uint32_t goneCurrent = 4001;

    QVViewerState state;
    // Creates seven entries. After the cleanup five are left: the fixed types 0, 5 and 10, the
    // node camera and the current type.
    for (std::uint32_t type : {0u, 5u, 10u, cameraID, boxID, gone, goneCurrent})
        state.getPanZoomSettings(type);
    state.setCameraType(goneCurrent);
    state.cleanUp(&scene);
    // The checks count keys in the map itself, because getPanZoomSettings would put a removed
    // entry straight back.
    const auto& map = state.getPanZoomMap();
    EXPECT_EQ(map.count(0), 1u);
    EXPECT_EQ(map.count(5), 1u);
    EXPECT_EQ(map.count(10), 1u);
    EXPECT_EQ(map.count(cameraID), 1u);
    EXPECT_EQ(map.count(boxID), 0u) << "not a camera";
    EXPECT_EQ(map.count(gone), 0u);
    EXPECT_EQ(map.count(goneCurrent), 1u) << "the current camera type stays";
}

TEST_F(QVViewerStateTest, CameraLoadedAndReset)
{
    QVScene scene(nullptr);
    QVViewerState state;
    // The state has a current camera, but the flag that says a type was loaded is not set, so the
    // call refuses and leaves the state not shown.
    EXPECT_FALSE(state.cameraLoaded(&scene)) << "no camera type was chosen";
    EXPECT_FALSE(state.isShownInViewer());

    // Type and flag together are what reading a file leaves behind. With both set, cameraLoaded
    // succeeds and type 0 gets a scene camera as its current camera.
    state.setCameraType(0);
    state.setCameraTypeLoaded(true);
    EXPECT_TRUE(state.cameraLoaded(&scene));
    EXPECT_TRUE(state.isShownInViewer());
    EXPECT_NE(dynamic_cast<QVSceneCamera*>(state.getCurrentCamera().get()), nullptr);

    // Takes back everything the steps above set: current and previous type, the loaded flag, the
    // shown flag and the mark for writing.
    state.resetCamera();
    EXPECT_EQ(state.getCameraType(), 1u);
    EXPECT_EQ(state.getPreviousCameraType(), 1u);
    EXPECT_FALSE(state.getCameraTypeLoaded());
    EXPECT_FALSE(state.isShownInViewer());
    EXPECT_FALSE(state.isToBeWritten());
    EXPECT_EQ(state.getCurrentCamera().get(), state.getPerspectiveCamera().get());
}

TEST_F(QVViewerStateTest, RenderThreadsReadTheSwitchesWhileTheyChange)
{
    QVViewerState state;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // The worker captures the locals by reference, so it has to be joined before they go out of
    // scope. It reads switches and the camera type but no pan or zoom, because those getters may
    // insert into the map.
    std::thread worker([&] {
        while (!done.load()) {
            const bool lit = state.getShowLighting();
            const bool shadows = state.getShowShadows();
            const std::uint32_t kind = state.getCameraType();
            const bool full = state.getRenderFullView();
            (void)lit;
            (void)shadows;
            (void)full;
            // The type is 1 at first and the writer stores only 9 and 1, so a larger number could
            // not be a value that was ever set.
            EXPECT_LE(kind, 9u);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 1000; ++i) {
        state.setShowLighting(i % 2 == 0);
        state.setShowShadows(i % 3 == 0);
        state.setCameraType(i % 2 == 0 ? 9u : 1u);
        state.setRenderFullView(i % 5 == 0);
    }
    // Waits until the worker has made ten rounds. Without this the thousand writes could be over
    // before the thread has started, and the test would pass without having read anything.
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store(true);
    worker.join();
}

// The canvas geometry of the viewer base, offscreen: film and view
// conversions, pixel aspect, centring, fitting and the zoom steps.

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewerBase.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A viewer base of a set pixel size over a document's first viewer state.
class CoordinateViewer : public QVGLViewerBase {
public:
    // The base gets its document, first viewer state and pixel size straight from the arguments,
    // so a test needs no window. The document is borrowed and must outlive the viewer.
    CoordinateViewer(QVDocument& document, float width, float height)
    {
        _document = &document;
        setViewerState(document.getViewerState(0));
        setSize(width, height);
    }
    // Runs before the base's destructor, which therefore finds no document to work on. The fixture
    // still owns it.
    ~CoordinateViewer() override { _document = nullptr; }
    // Writes the two fields and nothing else: zoom and pan stay as they were, so a caller that
    // wants the frame recentred has to ask for it.
    void setSize(float width, float height)
    {
        _width = width;
        _height = height;
    }
};

// Each test gets a new fixture and so a fresh document. Viewers are locals of the test bodies and
// are gone before the document is.
class QVGLViewerCoordinates : public ::testing::Test {
protected:
    void SetUp() override { resize(1920, 1080); }
    // Changes the frame in the scene settings only. A viewer keeps its zoom and pan until it is
    // told to fit or centre again.
    void resize(int width, int height)
    {
        _document.getScene()->getSettings().width = width;
        _document.getScene()->getSettings().height = height;
    }
    // The same state object the viewer was given, so what a test sets here is what the viewer
    // reads, and the viewer's changes show here.
    QVViewerState& state() { return *_document.getViewerState(0); }

    QVDocument _document{false};
};

// Maps a point of the z = 0 plane and divides by w, narrowing to float at the end so that the
// result compares with the viewer's float conversions.
KWVector2<float> through(const KWMatrix44Tmpl<double>& m, float x, float y)
{
    const KWVector4<double> r = m.transform(KWVector4<double>(x, y, 0, 1));
    return {static_cast<float>(r.x / r.w), static_cast<float>(r.y / r.w)};
}

} // namespace

TEST_F(QVGLViewerCoordinates, FilmAndViewMeetAtTheFrameCentre)
{
    CoordinateViewer viewer(_document, 1920, 1080);
    state().setCompensateAspectRatio(false);
    const KWVector2<float> centre = viewer.filmToViewCoords(KWVector2<float>(0, 0));
    EXPECT_EQ(centre.x, 960);
    EXPECT_EQ(centre.y, 540);
    const KWVector2<float> corner = viewer.viewToFilmCoords(0, 0);
    EXPECT_EQ(corner.x, -960);
    EXPECT_EQ(corner.y, -540);

    // The matrices agree with the closed forms, and invert each other, with a
    // zoom and pan too.
    state().setZoom(0.75);
    // From here view = (film + half the frame) * zoom + pan. Film (0, 0) goes to (960 * 0.75 + 13,
    // 540 * 0.75 - 7) = (733, 398).
    state().setPan(13, -7);
    KWMatrix44Tmpl<double> filmToView, viewToFilm;
    viewer.getFilmToViewTransform(filmToView);
    viewer.getViewToFilmTransform(viewToFilm);
    const float points[][2] = {{0, 0}, {-960, 540}, {123.5f, -77.25f}};
    for (const auto& f : points) {
        const KWVector2<float> closed = viewer.filmToViewCoords(KWVector2<float>(f[0], f[1]));
        const KWVector2<float> matrix = through(filmToView, f[0], f[1]);
        EXPECT_FLOAT_EQ(closed.x, matrix.x);
        EXPECT_FLOAT_EQ(closed.y, matrix.y);
        // The way back divides floats by the zoom, so it is held to a tolerance instead of
        // equality.
        const KWVector2<float> back = viewer.viewToFilmCoords(closed);
        EXPECT_NEAR(back.x, f[0], 1e-3);
        EXPECT_NEAR(back.y, f[1], 1e-3);
        const KWVector2<float> backByMatrix = through(viewToFilm, closed.x, closed.y);
        EXPECT_NEAR(backByMatrix.x, f[0], 1e-3);
    }
}

TEST_F(QVGLViewerCoordinates, CompensationStretchesTheFrameByThePixelAspect)
{
    CoordinateViewer viewer(_document, 1920, 1080);
    state().getCurrentCamera()->setPixelAspectRatio(2);
    state().setCompensateAspectRatio(true);
    // The stretch is about the frame's centre: x = 960 + 2 * film x, so the edges go to -960 and
    // 2880 while the centre stays at 960.
    EXPECT_EQ(viewer.filmToViewCoords(KWVector2<float>(-960, 0)).x, -960);
    EXPECT_EQ(viewer.filmToViewCoords(KWVector2<float>(960, 0)).x, 2880);
    EXPECT_EQ(viewer.viewToFilmCoords(960, 540).x, 0);
    KWMatrix44Tmpl<double> filmToView;
    viewer.getFilmToViewTransform(filmToView);
    EXPECT_FLOAT_EQ(through(filmToView, 960, 0).x, 2880);
    // Image space is film space with x scaled by the camera's ratio.
    KWMatrix44Tmpl<double> imageToView, viewToImage;
    viewer.getImageToViewTransform(imageToView);
    viewer.getViewToImageTransform(viewToImage);
    // With a ratio of 2, image x 1920 is film x 960, which the compensated view puts at 2880.
    EXPECT_FLOAT_EQ(through(imageToView, 1920, 0).x, 2880);
    EXPECT_NEAR(through(viewToImage, 2880, 0).x, 1920, 1e-9);

    state().setCompensateAspectRatio(false);
    EXPECT_EQ(viewer.filmToViewCoords(KWVector2<float>(960, 0)).x, 1920);
    // The image transform keeps the camera's ratio either way.
    viewer.getImageToViewTransform(imageToView);
    // Image x 1920 is still divided by 2 to film x 960, which without the stretch lands at 960 +
    // 960 = 1920.
    EXPECT_FLOAT_EQ(through(imageToView, 1920, 0).x, 1920);
}

TEST_F(QVGLViewerCoordinates, ZoomLimitsAndStepsAndTheFitMayLeaveThem)
{
    CoordinateViewer viewer(_document, 1000, 500);
    viewer.setZoom(0.001);
    EXPECT_EQ(viewer.getZoom(), 0.01);
    viewer.setZoom(5000.0);
    EXPECT_EQ(viewer.getZoom(), 1000);

    struct Steps {
        double from;
        bool in;
        std::vector<double> levels;
    } sequences[] = {
        {0.5, true, {2.0 / 3, 1, 2}},
        {2, false, {1, 2.0 / 3, 0.5, 1.0 / 3}},
        {0.3, true, {0.5}},
        {1.5, false, {2.0 / 3}},
        {0.01, false, {1.0 / 101}},
    };
    for (const Steps& s : sequences) {
        double z = s.from;
        for (double level : s.levels) {
            // Each result feeds the next step. Starts between levels may pass one over: 0.3 goes
            // in to 0.5, not 1/3, and 1.5 goes out to 2/3, not 1. These functions do not clamp,
            // hence 1/101.
            z = s.in ? QVGLViewerBase::nextZoomIn(z) : QVGLViewerBase::nextZoomOut(z);
            EXPECT_DOUBLE_EQ(z, level) << "from " << s.from;
        }
    }
    // The viewer steps and holds the lower limit.
    state().setZoom(0.5);
    viewer.zoomInCenteredAtPoint(KWVector2<float>(500, 250));
    EXPECT_DOUBLE_EQ(viewer.getZoom(), 2.0 / 3);
    state().setZoom(0.01);
    // The bare step would give 1/101; the viewer clamps it back to 0.01.
    viewer.zoomOutCenteredAtPoint(KWVector2<float>(500, 250));
    EXPECT_EQ(viewer.getZoom(), 0.01);
    EXPECT_EQ(state().getZoomMode(), 1u);

    // A 1920 × 1080 frame in a 1000 × 500 view fits by height (1.78 is not
    // above 2), with the margin of 10.
    state().setZoom(3);
    viewer.fitInWindow();
    // The quotient is taken in float and then widened, as the exact comparison requires; 490.0 /
    // 1080.0 in double would differ in the last digits.
    EXPECT_EQ(viewer.getZoom(), static_cast<double>(490.0f / 1080.0f));
    EXPECT_EQ(state().getZoomMode(), 1u) << "the fit leaves the zoom mode";
    // A wider frame fits by width.
    resize(4000, 1000);
    // The frame's aspect of 4 is above the view's 2, so the width decides: (1000 - 10) / 4000.
    viewer.fitInWindow();
    EXPECT_EQ(viewer.getZoom(), static_cast<double>(990.0f / 4000.0f));
    // A fit may go below the limit.
    resize(400000, 1000);
    // 990 / 400000 is about 0.0025, a quarter of the limit that setZoom holds.
    viewer.fitInWindow();
    EXPECT_LT(viewer.getZoom(), 0.01);
    EXPECT_GT(viewer.getZoom(), 0);

    viewer.zoomToFitInWindow();
    EXPECT_TRUE(viewer.isFitInWindow());
    EXPECT_TRUE(state().getKeepCentered());
}

TEST_F(QVGLViewerCoordinates, AViewNoLargerThanTheMarginKeepsZoomAndPan)
{
    // Less the margin of 10, the side that decides the fit is zero or negative in each size, which
    // would make the zoom zero or negative too.
    const float sizes[][2] = {{10, 10}, {5, 400}, {0, 0}, {400, 10}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        CoordinateViewer viewer(_document, size[0], size[1]);
        // Set again in each round because the viewers share one state, which the previous round
        // may have moved.
        state().setZoom(0.5);
        state().setPan(12, 34);
        // 400 × 10 fits by height (1.78 < 40): no room either.
        viewer.fitInWindow();
        EXPECT_EQ(viewer.getZoom(), 0.5);
        EXPECT_EQ(viewer.getPanX(), 12);
        EXPECT_EQ(viewer.getPanY(), 34);
        viewer.zoomToFitInWindow();
        EXPECT_EQ(viewer.getZoom(), 0.5);
        EXPECT_TRUE(std::isfinite(viewer.getPanX()));
    }
}

TEST_F(QVGLViewerCoordinates, CentringAndZoomingAboutPoints)
{
    resize(100, 100);
    CoordinateViewer viewer(_document, 1000, 500);
    state().setKeepCentered(true);
    viewer.positionAtCenter();
    // Half of what the frame leaves free at zoom 1: (1000 - 100) / 2 and (500 - 100) / 2.
    EXPECT_EQ(viewer.getPanX(), 450);
    EXPECT_EQ(viewer.getPanY(), 200);
    EXPECT_TRUE(state().getKeepCentered()) << "centring leaves keep-centred";
    viewer.setPan(3, 4);
    EXPECT_FALSE(state().getKeepCentered());

    // The film point lands at the view centre, rounded half to even.
    struct Row {
        float width, height;
        double zoom;
        float fx, fy;
        double panX, panY;
    } rows[] = {
        {1001, 501, 1, 0, 0, 450, 200},  // 450.5 and 200.5 round down to even
        {1003, 503, 1, 0, 0, 452, 202},  // 451.5 and 201.5 round up to even
        {1000, 500, 2, 10, -5, 380, 160},
        {1000, 500, 0.001, 0, 0, 500, 250}, // clamped to 0.01 first: 499.5 → 500, 249.5 → 250
    };
    for (const Row& r : rows) {
        viewer.setSize(r.width, r.height);
        // Pan is half the view less (half the frame + film point) * zoom. In the third row that is
        // 500 - (50 + 10) * 2 = 380 and 250 - (50 - 5) * 2 = 160.
        viewer.setZoom(r.zoom, KWVector2<float>(r.fx, r.fy));
        EXPECT_EQ(viewer.getPanX(), r.panX) << r.width;
        EXPECT_EQ(viewer.getPanY(), r.panY) << r.width;
    }
    viewer.setSize(1000, 500);
    viewer.zoomToOneHundred();
    EXPECT_EQ(viewer.getZoom(), 1);
    EXPECT_EQ(viewer.getPanX(), 450);

    // Zooming about the centre keeps the film point under it.
    resize(1920, 1080);
    state().setPan(-37, 12);
    const KWVector2<float> before = viewer.getCenterInFilmCoords();
    // The exact pan is 500 - 537 * 2.5 = -842.5. Rounding it to a whole pixel would move the
    // centre by 0.2 film units, far outside the tolerance below.
    viewer.setZoom(2.5);
    const KWVector2<float> after = viewer.getCenterInFilmCoords();
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);

    // An explicit pan is floored, the zoom clamped.
    viewer.setZoom(0, 10.7, -3.2);
    EXPECT_EQ(viewer.getZoom(), 0.01);
    EXPECT_EQ(viewer.getPanX(), 10);
    // Floor, not truncation: -3.2 goes down to -4.
    EXPECT_EQ(viewer.getPanY(), -4);
}

TEST_F(QVGLViewerCoordinates, ConvertingPointsWithoutAnObject)
{
    CoordinateViewer viewer(_document, 1920, 1080);
    state().setCompensateAspectRatio(false);
    const KWVector3<double> p(100, 50, 0);
    using S = QVGLViewerBase::Space;
    const int spaces[] = {S::kObjectSpace, S::kWorldSpace, S::kFilmSpace, S::kViewSpace};
    for (int s : spaces) {
        const KWVector3<double> same = viewer.convertPoint(p, s, s, nullptr, nullptr);
        EXPECT_EQ(same.x, p.x);
        EXPECT_EQ(same.y, p.y);
    }
    // Conversions that need the object give the point back.
    const int needObject[][2] = {{S::kFilmSpace, S::kWorldSpace}, {S::kViewSpace, S::kWorldSpace},
                                 {S::kWorldSpace, S::kObjectSpace}, {S::kObjectSpace, S::kViewSpace},
                                 {S::kViewSpace, 4}};
    for (const auto& c : needObject) {
        // With null objects the input must come back unchanged, also for a target of 4, which is
        // none of the spaces listed above.
        const KWVector3<double> r = viewer.convertPoint(p, c[0], c[1], nullptr, nullptr);
        EXPECT_EQ(r.x, p.x) << c[0] << " -> " << c[1];
        EXPECT_EQ(r.y, p.y) << c[0] << " -> " << c[1];
    }
    // The others convert.
    const KWVector3<double> view = viewer.convertPoint(KWVector3<double>(0, 0, 0), S::kFilmSpace, S::kViewSpace,
                                                       nullptr, nullptr);
    EXPECT_EQ(view.x, 960);
    EXPECT_EQ(view.y, 540);
    const KWVector3<double> film = viewer.convertPoint(KWVector3<double>(0, 0, 0), S::kViewSpace, S::kFilmSpace,
                                                       nullptr, nullptr);
    EXPECT_EQ(film.x, -960);
    KWMatrix44Tmpl<double> worldToView;
    viewer.getWorldToViewTransform(worldToView);
    const KWVector3<double> fromWorld = viewer.convertPoint(p, S::kWorldSpace, S::kViewSpace, nullptr, nullptr);
    // The helper assumes z = 0, which p has, so both ways map the same point.
    const KWVector2<float> expected = through(worldToView, 100, 50);
    EXPECT_NEAR(fromWorld.x, expected.x, 1e-3);
    EXPECT_NEAR(fromWorld.y, expected.y, 1e-3);
    // Rules out a pass by the fallback above, which would hand p back unconverted.
    EXPECT_NE(fromWorld.x, p.x);
}

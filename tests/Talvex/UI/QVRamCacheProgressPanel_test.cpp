// The RAM preview's progress window: the last rendered frame shows upright
// and fitted in the picture view, and the close-when-done box shows and sets
// the render's choice.

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/RenderEngine/QVRamCacheProgressController.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVRamCacheProgressPanel.h>

#include <kernwell/KWBitmap.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <support/RecordingPainter.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qvramcacheprogresspanel_test {

// Stands in for the render: it holds the choice that the box shows and sets, and counts the
// requests to abort.
class Client : public QVRamCacheProgressClient {
public:
    bool closeProgressWhenDone() const override { return close; }
    void setCloseProgressWhenDone(bool on) override { close = on; }
    void abortRender() override { ++aborts; }
    bool close = true;
    int aborts = 0;
};

class RamCacheProgressPanelTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the loop, application, panel and controller
    // already exist when the loop is installed.
    RamCacheProgressPanelTest() { rt::MainLoop::install(&loop); }
    ~RamCacheProgressPanelTest() override { rt::MainLoop::install(nullptr); }
    // May be called more than once in a test; each call is a new opening on the same panel,
    // controller and client.
    void open()
    {
        // Panel and controller point at each other. The controller got the panel in its
        // constructor, and the other half of the link is made here, before the dialog is prepared.
        panel.setController(&controller);
        panel.show();
        // Times are in 25ths of a second, from 0 to 24/25 in steps of 1/25. "Finished" is the text
        // the remaining field shows once the render is done.
        controller.prepareDialog(&client, "hello", "RAM Preview", "Finished", CMTimeMake(0, 25), CMTimeMake(24, 25),
                                 CMTimeMake(1, 25));
    }

    rt::ManualLoop loop;
    // The order of these members counts: the application refers to the backend and loop above it,
    // and the controller to the panel, and destruction runs the other way round.
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVRamCacheProgressPanel panel;
    QVRamCacheProgressController controller{&panel};
    Client client;
};

/// w × h RGBA, the top half red and the bottom half blue.
std::shared_ptr<KWBitmap> halves(int w, int h)
{
    auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
    for (int y = 0; y < h; ++y) {
        // Each row's address is asked for anew, so the fill makes no assumption about padding
        // between rows.
        unsigned char* row = bitmap->getRowAddress(y);
        for (int x = 0; x < w; ++x) {
            // Integer division: at a height of 1080, rows 0 to 539 are red; an odd height would
            // give its extra row to blue.
            const bool top = y < h / 2;
            const unsigned char px[4] = {static_cast<unsigned char>(top ? 255 : 0), 0,
                                         static_cast<unsigned char>(top ? 0 : 255), 255};
            std::memcpy(row + 4 * x, px, 4);
        }
    }
    return bitmap;
}

TEST_F(RamCacheProgressPanelTest, TheLastFrameShowsUprightAndFittedInThePictureView)
{
    open();
    ASSERT_NE(panel.window(), nullptr);
    QVRamCachePreview* view = panel.pictureView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(panel.picture().isNull()) << "the opening clears the picture";
    EXPECT_EQ(view->bounds(), ui::Rect(0, 0, 160, 90));

    // The second case is scaled by 90 / 1920 to fit the height, so 1080 becomes 50.6, or 51, and
    // the next multiple of 8 is 56. The first is divided by 12 both ways and fills the view
    // exactly.
    struct Row {
        int w, h;
        int wantW, wantH; // the stored picture: width rounded up to 8
    } rows[] = {
        {1920, 1080, 160, 90},
        {1080, 1920, 56, 90}, // 51 wide, stored 56
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        controller.updatePreview(halves(row.w, row.h));
        const ui::Image& shown = view->image();
        ASSERT_EQ(shown.pixelWidth(), row.wantW);
        ASSERT_EQ(shown.pixelHeight(), row.wantH);
        EXPECT_EQ(shown, panel.picture());
        // Red on top, blue below, opaque: upright, whatever the storage.
        EXPECT_EQ(shown.pixel(0, 0), 0xFF0000FFu) << "red, opaque";
        // Pixels read as 0xRRGGBBAA. Looking at the first and last rows is what tells an upright
        // picture from a flipped one.
        EXPECT_EQ(shown.pixel(0, row.wantH - 1), 0x0000FFFFu) << "blue, opaque";
        // Centred in the view, over its background.
        const ui::Rect to = view->imageRect();
        // The 56 wide picture starts at (160 - 56) / 2 = 52. The top is 0 in both cases, because
        // the height fills the view.
        EXPECT_EQ(to, ui::Rect((160 - row.wantW) / 2.0, 0, row.wantW, row.wantH));
        plexa::test::RecordingPainter painter;
        view->draw(painter, view->bounds());
        // The background fill must be recorded first and the image last, or the fill would cover
        // the picture.
        ASSERT_EQ(painter.marks.size(), 3u);
        EXPECT_EQ(painter.marks[0].kind, plexa::test::RecordingPainter::Mark::fill);
        EXPECT_EQ(painter.marks[0].color, ui::SystemColor::blackColor());
        EXPECT_EQ(painter.marks[2].kind, plexa::test::RecordingPainter::Mark::image);
        EXPECT_EQ(painter.marks[2].bounds, to);
    }
    // A null frame is valid input and empties the view.
    controller.updatePreview(nullptr);
    EXPECT_TRUE(view->image().isNull());
}

TEST_F(RamCacheProgressPanelTest, ThePictureViewTakesTheBackgroundTheOpeningGives)
{
    // The second case has an alpha of 0.5, to show that transparency is carried over along with
    // the three colour parts.
    const struct {
        KWColor given;
        ui::Color shown;
    } cases[] = {
        {KWColor(0.25f, 0.5f, 0.75f, 1.0f, KWColorSpaceCache::sRGB()), ui::Color::rgb(0.25, 0.5, 0.75)},
        {KWColor(1.0f, 1.0f, 0.0f, 0.5f, KWColorSpaceCache::sRGB()), ui::Color::rgb(1.0, 1.0, 0.0, 0.5)},
    };
    // Done by hand instead of through open(), so that the view's colour can be read before any
    // dialog is prepared.
    panel.setController(&controller);
    panel.show();
    ASSERT_NE(panel.pictureView(), nullptr);
    EXPECT_EQ(panel.pictureView()->backgroundColor(), ui::SystemColor::blackColor()) << "black before any opening";
    for (const auto& c : cases) {
        // The last argument is the background, which open() leaves to its default.
        controller.prepareDialog(&client, "hello", "RAM Preview", "Finished", CMTimeMake(0, 25), CMTimeMake(24, 25),
                                 CMTimeMake(1, 25), c.given);
        const ui::Color shown = panel.pictureView()->backgroundColor();
        // The parts are compared with a tolerance because the given colour is made from floats and
        // passes through a conversion.
        EXPECT_NEAR(shown.red, c.shown.red, 1e-6);
        EXPECT_NEAR(shown.green, c.shown.green, 1e-6);
        EXPECT_NEAR(shown.blue, c.shown.blue, 1e-6);
        EXPECT_NEAR(shown.alpha, c.shown.alpha, 1e-6);
    }
}

TEST_F(RamCacheProgressPanelTest, TheCloseWhenDoneBoxShowsAndSetsTheRendersChoice)
{
    // Set before opening, because the opening is when the box takes its state from the client.
    client.close = true;
    open();
    WGButton* box = panel.closeWhenDoneBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonType(), WGButton::Type::checkBox);
    EXPECT_EQ(box->title(), "Close when done");
    EXPECT_EQ(box->state(), WGButton::kOnState) << "as the render asks";
    // One click has to change three things together: the box, the client's choice and the panel's
    // own closeWhenDone().
    box->performClick();
    EXPECT_EQ(box->state(), WGButton::kOffState);
    EXPECT_FALSE(client.close) << "the render keeps the window open when done";
    EXPECT_FALSE(panel.closeWhenDone());
    box->performClick();
    EXPECT_TRUE(client.close);

    // Opened again for a render that keeps it open: the box follows.
    client.close = false;
    // The box pointer from the first opening is used again below, so the panel must keep the same
    // button when it is reopened.
    open();
    EXPECT_EQ(box->state(), WGButton::kOffState);
    // Done: the button reads Close and ends the preview as Cancel did.
    controller.updateRenderDone();
    EXPECT_EQ(panel.button()->title(), "Close");
    // The abort still reaches the client after the render is done, and exactly once.
    panel.button()->performClick();
    EXPECT_EQ(client.aborts, 1);
}

TEST_F(RamCacheProgressPanelTest, AFailureShowsInTheFailureColourAndANewOpeningDoesNot)
{
    open();
    WGTextField* remaining = panel.remainingField();
    ASSERT_NE(remaining, nullptr);
    // Kept from before the failure, since the end of the test compares against it. The ASSERT
    // below makes sure the two colours differ, without which the colour checks would prove
    // nothing.
    const ui::Color normal = remaining->textColor();
    ASSERT_NE(normal, ContextSpecificAdditions::qvRamCacheProgressFailedColor());
    controller.updateRenderFailed(CMTimeMake(12, 25));
    // Compared through the string's key, so the check holds whatever language the text is in.
    EXPECT_EQ(remaining->stringValue(), QVLocalizedUTF8("Ram Cache Progress Failed"));
    EXPECT_EQ(remaining->textColor(), ContextSpecificAdditions::qvRamCacheProgressFailedColor()) << "red";
    EXPECT_EQ(panel.button()->title(), "Close");
    // The next preview's estimates and its finished text read as usual.
    open();
    // The finished text must come in the normal colour, which shows that the new opening undid the
    // failure's colour.
    controller.updateRenderDone();
    EXPECT_EQ(remaining->stringValue(), "Finished");
    EXPECT_EQ(remaining->textColor(), normal);
}

} // namespace qvramcacheprogresspanel_test

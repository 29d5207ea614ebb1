// The media list's columns over real media of each kind (a still, a movie
// with sound, a sound file and an image sequence), imported as the window
// imports them, in an offscreen window: what each column's cell shows, and
// that the table is as wide as its columns, so its scroll view reaches the
// last one while the list is narrower than the table.

#include "QVMediaAudioTestDocument.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageListOutlineView.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>
#include <Talvex/UI/state/QVProjectPanelState.h>

#include <footloom/FLSequence.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <widgetry/WGCell.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGScroller.h>
#include <widgetry/WGTableColumn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvfootagelistcolumns_test {

const std::string kSource = std::string(PLEXA_TEST_DATA_DIR) + "/../../";

class QVFootageListColumnsTest : public qvmediaaudiotest::MediaAudioTestDocument {
protected:
    void SetUp() override
    {
        // Every footage item as the import panel makes it, each file on its own.
        const std::vector<std::string> media = {
            kSource + "samples/hello/hello.png",
            kSource + "tests/data/Talvex/UI/media-kinds/movie-with-sound.mov",
            kSource + "samples/media/tone.wav",
            kSource + "samples/media/count_[0001-0008].png",
        };
        for (const std::string& path : media)
            doc->import({path}, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                        QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch, kCMTimeZero, nullptr);
        loop.runUntilIdle();
        list->setNSDocument(document.get());
        doc->getProjectPanelState()->setMediaVerticalZoom(1.8);
        list->installView(*window->contentView());
        list->view()->setFrame(window->contentView()->bounds());
        loop.runUntilIdle();
        list->updateFootageList();
        table = list->outlineView();
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override
    {
        if (list)
            list->removeView();
    }

    /// The text the cell of a column shows in the row named `name`.
    std::string cell(const std::string& name, const std::string& identifier)
    {
        for (long r = 0; r < table->numberOfRows(); ++r) {
            auto* row = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(r));
            if (!row || row->nodeName() != name)
                continue;
            WGCell* c = table->preparedCellAtColumn(table->columnWithIdentifier(identifier), r);
            return c ? wgStringValue(c->objectValue()) : std::string("(no cell)");
        }
        return "(no row)";
    }

    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    std::unique_ptr<ui::Window> window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 1600, 300));
    std::shared_ptr<QVFootageListModule> list = std::make_shared<QVFootageListModule>();
    QVFootageListOutlineView* table = nullptr;
};

TEST_F(QVFootageListColumnsTest, EachKindOfMediaShowsItsDurationSizeCodecAndRates)
{
    ASSERT_EQ(table->numberOfRows(), 4);
    struct Case {
        const char* name;
        std::map<std::string, std::string> shown;
    };
    // Durations on each picture's own rate (timecode), sound alone in
    // tenths of a second; frame sizes, codecs and rates only where the media
    // has them; the sound rate and format only with sound.
    const std::vector<Case> cases = {
        {"hello.png",
         {{"Type", "Still Image"}, {"Duration", "00:00:00:01"}, {"FrameSize", "16 x 16"}, {"Encodra", "PNG"},
          {"FrameRate", ""}, {"AudioRate", ""}, {"AudioFormat", ""}, {"InUse", "\u2713"}}},
        {"movie-with-sound.mov",
         {{"Type", "Movie"}, {"Duration", "00:00:00:12"}, {"FrameSize", "64 x 32"}, {"Encodra", "PNG"},
          {"FrameRate", "24 fps"}, {"AudioRate", "22.05 kHz"}, {"AudioFormat", "16-bit Stereo"}, {"InUse", "\u2713"}}},
        {"tone.wav",
         {{"Type", "Audio"}, {"Duration", "00:00:02.0"}, {"FrameSize", ""}, {"Encodra", ""}, {"FrameRate", ""},
          {"AudioRate", "44.10 kHz"}, {"AudioFormat", "16-bit Stereo"}, {"InUse", "\u2713"}}},
        {"count_[0001-0008].png",
         {{"Type", "Image Sequence"}, {"Duration", "00:00:00:08"}, {"FrameSize", "256 x 64"}, {"Encodra", "PNG"},
          {"FrameRate", "30 fps"}, {"AudioRate", ""}, {"AudioFormat", ""}, {"InUse", "\u2713"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [column, text] : c.shown)
            EXPECT_EQ(cell(c.name, column), text) << column;
        // Every file has its size and dates.
        for (const char* column : {"FileSize", "FileCreated", "FileModified"})
            EXPECT_NE(cell(c.name, column), "") << column;
    }
    // Data rates from the media's packets: 16-bit stereo at 44.1 kHz is
    // 176 400 bytes a second; the movie's picture and sound together.
    EXPECT_EQ(cell("tone.wav", "DataRate"), "172.3 KB/s");
    EXPECT_NE(cell("movie-with-sound.mov", "DataRate"), "");
    EXPECT_EQ(cell("hello.png", "DataRate"), "");
    // A sequence's size is its frames' together.
    std::uint64_t frames = 0;
    for (int i = 1; i <= 8; ++i)
        frames += std::filesystem::file_size(kSource + "samples/media/count_000" + std::to_string(i) + ".png");
    for (long r = 0; r < table->numberOfRows(); ++r) {
        auto* row = dynamic_cast<QVFootageNodeWrapper*>(table->itemAtRow(r));
        if (row && row->nodeName() == "count_[0001-0008].png") {
            EXPECT_EQ(row->fileTotalSizeToCompare(), frames);
        }
    }
    EXPECT_EQ(cell("count_[0001-0008].png", "FileSize"), QVFootageNodeWrapper::fileSizeText(frames));
}

TEST_F(QVFootageListColumnsTest, TheTableIsAsWideAsItsColumnsAndTheScrollViewReachesTheLast)
{
    WGScrollView* scroll = list->scrollView();
    ASSERT_NE(scroll, nullptr);
    // Wide enough: every column in view, nothing to scroll sideways.
    const double columns = table->columnsWidth();
    EXPECT_GT(columns, 1000.0);
    EXPECT_EQ(table->frame().width(), std::max(columns, scroll->contentView()->bounds().width()));
    EXPECT_FALSE(scroll->horizontalScroller()->isEnabled());

    // As narrow as the project panel: the table keeps its width, the
    // scrollers take their part, and scrolling to the right end shows the
    // last column with the header above it.
    list->view()->setFrame(ui::Rect(0, 0, 300, 300));
    loop.runUntilIdle();
    EXPECT_EQ(table->frame().width(), columns);
    ASSERT_TRUE(scroll->horizontalScroller()->isEnabled());
    EXPECT_NEAR(scroll->horizontalScroller()->knobProportion(), scroll->contentView()->bounds().width() / columns,
                1e-9);
    const long last = table->columnWithIdentifier("FileModified");
    EXPECT_FALSE(table->visibleRect().intersects(table->rectOfColumn(last)));
    scroll->scrollClipViewTo(ui::Point{columns, 0});
    EXPECT_EQ(scroll->contentView()->bounds().minX(), columns - scroll->contentView()->bounds().width());
    EXPECT_EQ(table->visibleRect().maxX(), table->rectOfColumn(last).maxX());
    EXPECT_EQ(scroll->horizontalScroller()->doubleValue(), 1.0);
    EXPECT_EQ(scroll->headerClipView()->bounds().minX(), scroll->contentView()->bounds().minX());
    // The header's title of the last column stands over the column.
    const ui::Rect title = table->headerView()->convertRectToWindow(table->headerView()->headerRectOfColumn(last));
    const ui::Rect column = table->convertRectToWindow(table->rectOfColumn(last));
    EXPECT_EQ(title.minX(), column.minX());
    EXPECT_EQ(title.maxX(), column.maxX());
    EXPECT_LE(title.maxY(), column.minY() + 1e-9);
}

} // namespace qvfootagelistcolumns_test

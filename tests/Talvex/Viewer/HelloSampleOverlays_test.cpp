// samples/hello keeps a vertical guide at x = 0, a horizontal guide at
// y = -100 and the first viewer's saved state with the rulers and safe
// zones on. PLEXA_UPDATE_SAMPLES=1 adds them and saves the sample through
// the program; otherwise the committed sample must hold them and read and
// write back to the same bytes.

#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace hellosampleoverlays_test {

constexpr std::uint32_t kRulersAndSafeZones = (1u << 4) | (1u << 5);

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The picture by its name alone: an absolute location would name the folder
// the sample was saved from; it is found beside the project.
void bareMediaPaths(const std::string& path)
{
    const std::string bare =
        std::regex_replace(readText(path), std::regex("<pathURL>[^<]*/([^/<]*)</pathURL>"), "<pathURL>$1</pathURL>");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bare;
}

class HelloSampleOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        sample = std::filesystem::path(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"))
                     .lexically_normal()
                     .string();
    }
    void TearDown() override
    {
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    std::unique_ptr<QVObjCDocument> open(const std::string& path)
    {
        auto document = std::make_unique<QVObjCDocument>();
        std::string why;
        EXPECT_TRUE(document->readFromURL(path, kQVProjectTypeIdentifier, &why)) << why;
        return document;
    }

    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::string sample;
};

TEST_F(HelloSampleOverlaysTest, TheSampleHoldsItsGuidesAndTheFirstViewersOverlays)
{
    if (std::getenv("PLEXA_UPDATE_SAMPLES")) {
        std::unique_ptr<QVObjCDocument> document = open(sample);
        QVDocument* core = document->getDocument();
        QVGuideSet& guides = core->getScene()->getGuides();
        guides.clear();
        guides.insert(QVGuide(0.0f, true));
        guides.insert(QVGuide(-100.0f, false));
        QVViewerState* state = core->getViewerState(0);
        state->setOverlayOptions(state->getOverlayOptions() | kRulersAndSafeZones);
        state->setShownInViewer(true);
        // Saved as the program saves it (with the interface's settings).
        app.noUI = false;
        ASSERT_TRUE(core->save(KWURL(KWString(sample)), KWURL(KWString(sample))));
        app.noUI = true;
        bareMediaPaths(sample);
    }
    std::unique_ptr<QVObjCDocument> document = open(sample);
    QVDocument* core = document->getDocument();
    const QVGuideSet& guides = core->getScene()->getGuides();
    ASSERT_EQ(guides.size(), 2u) << "make it with PLEXA_UPDATE_SAMPLES=1";
    EXPECT_EQ(guides.count(QVGuide(0.0f, true)), 1u);
    EXPECT_EQ(guides.count(QVGuide(-100.0f, false)), 1u);
    QVViewerState* state = core->getViewerState(0);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->isToBeWritten());
    EXPECT_EQ(state->getOverlayOptions() & kRulersAndSafeZones, kRulersAndSafeZones);
    // The guides and safe zones besides the registered word's own bits.
    EXPECT_NE(state->getOverlayOptions() & (1u << 2), 0u);

    // The sample is in the program's written form: saved again, the same bytes.
    const std::string copy = (std::filesystem::temp_directory_path() / "hello-overlays-copy.plxn").string();
    app.noUI = false;
    ASSERT_TRUE(core->save(KWURL(KWString(copy)), KWURL(KWString(sample))));
    app.noUI = true;
    bareMediaPaths(copy);
    EXPECT_EQ(readText(copy), readText(sample));
    std::filesystem::remove(copy);
}

} // namespace hellosampleoverlays_test

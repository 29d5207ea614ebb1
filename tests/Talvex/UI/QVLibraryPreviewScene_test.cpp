// Live previews of library entries: a preview file opened into a document
// of its own, handed to the scene-preview component's controller, which
// deletes the document when it goes.
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVLibraryPreviewScene.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/InstalledApp.h"
#include "support/LibraryRoots.h"

#include <paneline/QVUIComponents.h>
#include <runtime/FileSystem.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using Entry = QVLibraryEntry;

class QVLibraryPreviewSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plexatest::installApp(app, previousApp);
        // The scene-preview component alone.
        for (const QVUIComponentRow& row : QVCoreUIComponentRows())
            if (row.classID == QVLibraryScenePreviewComponentID())
                registry.addUIComponent(QVMakeCoreUIComponent(row));
        ASSERT_EQ(registry.size(), 1u);
        const std::string samples = std::string(PLEXA_TEST_DATA_DIR) + "/../../samples/render/";
        for (const char* name : {"layers2d-blue.png", "layers2d-green.png", "layers2d-grey.png", "layers2d-red.png"})
            std::filesystem::copy_file(samples + name, temp / (std::string("bundle/Behaviors/") + name),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(samples + "layers2d.plxn", temp / "bundle/Behaviors/Spin.plxp");
        folder->setFlags(Entry::kInAppBundle);
        entry = std::make_shared<Entry>(folder.get(), "Spin.plxl");
        entry->setFlags(Entry::kInAppBundle);
        QVLibraryPreviewCtrl::setDocumentDeleter([this](QVScene& scene) {
            ++deleted;
            delete scene.getDocument();
        });
    }
    void TearDown() override
    {
        QVLibraryPreviewCtrl::setDocumentDeleter(nullptr);
        theApp = previousApp;
    }

    QVApplication app;
    QVApplication* previousApp = nullptr;
    QVUIComponents registry;
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots{temp.path()};
    int ignored = (temp.mkdir("bundle/Behaviors"), 0);
    std::shared_ptr<Entry> folder = std::make_shared<Entry>(nullptr, "Behaviors");
    std::shared_ptr<Entry> entry;
    int deleted = 0;
};

TEST_F(QVLibraryPreviewSceneTest, APreviewFileBecomesTheControllersOwnSceneAndItsDocumentGoesWithIt)
{
    QVDocument* current = theApp->getCurrentDoc();
    auto controller = QVMakeLibraryPreviewController(*entry, &registry);
    ASSERT_TRUE(controller);
    // The application's current document is left as it was.
    EXPECT_EQ(theApp->getCurrentDoc(), current);
    auto* node = dynamic_cast<QVLibraryNodePreviewCtrl*>(controller.get());
    ASSERT_NE(node, nullptr);
    QVScene* scene = controller->scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(node->getRenderNode(), static_cast<QVRenderNode*>(scene));
    EXPECT_NE(scene->getRenderManager(), nullptr);
    EXPECT_NE(scene->getDocument(), current);
    // The preview plays the scene's time range.
    EXPECT_EQ(controller->timeRange().start, scene->getTimeRange().start);
    EXPECT_EQ(controller->timeRange().duration, scene->getTimeRange().duration);
    // Each call builds a new document.
    auto second = QVMakeLibraryPreviewController(*entry, &registry);
    ASSERT_TRUE(second);
    EXPECT_NE(second->scene(), scene);
    controller.reset();
    EXPECT_EQ(deleted, 1);
    second.reset();
    EXPECT_EQ(deleted, 2);
}

TEST_F(QVLibraryPreviewSceneTest, NoPreviewFileAFileThatCannotBeOpenedOrNoComponentGiveNone)
{
    // No component: none, and the document made for it is freed.
    QVUIComponents empty;
    EXPECT_FALSE(QVMakeLibraryPreviewController(*entry, &empty));
    // A preview file that is no project.
    rt::FileSystem::writeFileAtomically(temp / "bundle/Behaviors/Spin.plxp", "not a project");
    EXPECT_FALSE(QVMakeLibraryPreviewController(*entry, &registry));
    // No preview file at all.
    std::filesystem::remove(temp / "bundle/Behaviors/Spin.plxp");
    EXPECT_FALSE(QVMakeLibraryPreviewController(*entry, &registry));
    EXPECT_EQ(deleted, 0);
}

} // namespace

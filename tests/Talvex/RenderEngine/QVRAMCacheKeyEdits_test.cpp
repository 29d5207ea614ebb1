// The key a frame of samples/hello is kept under in the image cache (the
// processor canvas's frames, the RAM preview's) follows the edits that
// change its picture, also those that reach the channels without an
// announced value: a layer switched off, a folder's box ticked, the layers'
// order, a font's face.

#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRAMCacheKey.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qvramcachekeyedits_test {

QVChannelFolder* folderWithID(QVChannelFolder& from, std::uint32_t id)
{
    for (QVChannelBase* child : from.getChildren())
        if (auto* f = dynamic_cast<QVChannelFolder*>(child)) {
            if (f->getID() == id)
                return f;
            if (QVChannelFolder* below = folderWithID(*f, id))
                return below;
        }
    return nullptr;
}

class RAMCacheKeyEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        QVCacheManager::Instance()->clearHashCache();
        QVCacheManager::Instance()->setInhibited(false);
    }
    void TearDown() override
    {
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    QVScene& scene() { return *document->getDocument()->getScene(); }
    QVSceneNode* rootNamed(const char* name)
    {
        for (QVSceneNode* node : scene().getRootNodes())
            if (node && node->getName() == KWString(name))
                return node;
        return nullptr;
    }
    // The canvas's request at a frame where every layer shows.
    KWHash128 key()
    {
        QVRenderParams params(QVRenderState(CMTimeMakeWithSeconds(1.0, 600)));
        params.setWidth(640);
        params.setHeight(360);
        return QVGetRAMCacheKey(params, &scene());
    }

    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
};

TEST_F(RAMCacheKeyEditsTest, EditsThatChangeThePictureChangeTheKey)
{
    QVSceneNode* background = rootNamed("Background");
    QVSceneNode* title = rootNamed("Title");
    auto* still = dynamic_cast<QVElement*>(scene().getNode(10009));
    ASSERT_NE(background, nullptr);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(still, nullptr);
    QVChannelFolder* shadow = folderWithID(still->getPropertiesFolder(), QVElement::kDropShadowFolderID);
    ASSERT_NE(shadow, nullptr);
    ASSERT_FALSE(shadow->isEnabled(false, false));
    // A font parameter on the still, as a filter's font row has one.
    auto* font = new QVChannelFont("Font", &still->getPropertiesFolder(), 90001, 0);
    QVFontCollection* fonts = QVFontManager::getInstance()->getSystemFonts();
    ASSERT_GE(fonts->getNumberOfFamilies(), 2u) << "two font families installed";
    const double family = font->getFamilyChannel().getValueAsDouble(kCMTimeZero);
    auto setFamily = [&](double value) {
        // As the font pop-ups set it.
        font->willBeModified(1);
        font->getFamilyChannel().setValue(kCMTimeZero, value, true);
        font->didSetFont();
    };

    struct Edit {
        const char* name;
        std::function<void()> apply;
        // The edit's inverse, where it is one: the key comes back.
        std::function<void()> undo;
    };
    const Edit edits[] = {
        // The list's enable box: not announced.
        {"a layer switched off", [&] { background->disable(false); }, [&] { background->enable(false); }},
        // The inspector's box of a folder: announced before the flag is set.
        {"the drop shadow ticked", [&] { shadow->enable(true, true); }, [&] { shadow->enable(false, true); }},
        {"the bottom layer moved above the top one",
         [&] {
             scene().removeRootNode(background);
             scene().addRootNodeBefore(background, title);
         },
         nullptr},
        {"a font's family", [&] { setFamily(family == 0 ? 1 : 0); }, nullptr},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const KWHash128 before = key();
        ASSERT_FALSE(before.isZero());
        // Hashing changes no tree, so the hashes kept stay good.
        const std::uint64_t count = background->getRootChannel()->getChangeCount();
        EXPECT_EQ(key(), before) << "the key is a function of the scene";
        EXPECT_EQ(background->getRootChannel()->getChangeCount(), count);
        edit.apply();
        const KWHash128 after = key();
        EXPECT_NE(after, before);
        EXPECT_EQ(key(), after);
        if (edit.undo) {
            edit.undo();
            EXPECT_EQ(key(), before);
        }
    }
    still->getPropertiesFolder().removeDescendant(font);
    delete font;
}

} // namespace qvramcachekeyedits_test

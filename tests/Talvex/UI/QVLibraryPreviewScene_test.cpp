// Live previews of library entries: a preview file opened into a document
// of its own, handed to the scene-preview component's controller, which
// deletes the document when it goes.
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVLibraryPreviewScene.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/Library/QVGeneratorLibEntry.h>
#include <extenda/ADNAddonry.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include "../../platform/runtime/fixtures/TempFolder.h"
#include "support/InstalledApp.h"
#include "support/LibraryRoots.h"

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVIDGenerator.h>
#include <runtime/FileSystem.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <memory>
#include <string>

namespace {

using Entry = QVLibraryEntry;

// Fixture that installs an application, registers the scene-preview component alone and copies a
// sample project into a temporary bundle folder as the preview file of the entry Spin. The tests
// hand that entry and the registry to the controller makers and look at the scene that comes back.
// The document deleter hook counts in `deleted` each document a controller gives up, which is how
// the tests check who owns it. Later tests change the copied files, so each one works on its own
// temporary folder.
class QVLibraryPreviewSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pair belongs with the last line of TearDown: theApp is put back from previousApp
        // there, because app is a member and goes with the fixture.
        plexatest::installApp(app, previousApp);
        // The scene-preview component alone.
        for (const QVUIComponentRow& row : QVCoreUIComponentRows())
            if (row.classID == QVLibraryScenePreviewComponentID())
                registry.addUIComponent(QVMakeCoreUIComponent(row));
        // Exactly one row has to match the scene-preview ID. Stopping here keeps a registry
        // without the component from showing up later as a null controller with no visible cause.
        ASSERT_EQ(registry.size(), 1u);
        const std::string samples = std::string(PLEXA_TEST_DATA_DIR) + "/../../samples/render/";
        // Four of the five pictures the project is tested with. layers2d-stencil.png is left out
        // here, and the test that checks for missing footage copies it in itself.
        for (const char* name : {"layers2d-blue.png", "layers2d-green.png", "layers2d-grey.png", "layers2d-red.png"})
            std::filesystem::copy_file(samples + name, temp / (std::string("bundle/Behaviors/") + name),
                                       std::filesystem::copy_options::overwrite_existing);
        // The preview file shares the entry's base name and differs in extension: the entry
        // Spin.plxl is previewed by Spin.plxp in the same folder.
        std::filesystem::copy_file(samples + "layers2d.plxn", temp / "bundle/Behaviors/Spin.plxp");
        folder->setFlags(Entry::kInAppBundle);
        // The entry is given its folder as a plain pointer. The folder is declared before the
        // entry among the members, so it is destroyed after it.
        entry = std::make_shared<Entry>(folder.get(), "Spin.plxl");
        entry->setFlags(Entry::kInAppBundle);
        // Replaces the deletion of a preview's document so that it can be counted. The hook has to
        // delete the document itself; counting alone would leave it allocated.
        QVLibraryPreviewCtrl::setDocumentDeleter([this](QVScene& scene) {
            ++deleted;
            delete scene.getDocument();
        });
    }
    void TearDown() override
    {
        // The hook captures the fixture, so it is taken out before the fixture goes; a controller
        // released later would otherwise write to a dead counter.
        QVLibraryPreviewCtrl::setDocumentDeleter(nullptr);
        theApp = previousApp;
    }

    QVApplication app;
    QVApplication* previousApp = nullptr;
    QVUIComponents registry;
    rt::test::TempFolder temp;
    plexatest::LibraryRoots roots{temp.path()};
    // This member exists for its initialiser: the comma expression makes bundle/Behaviors while
    // the fixture is constructed and yields 0. It stands after temp, which it uses, and SetUp
    // copies files into the folder it makes.
    int ignored = (temp.mkdir("bundle/Behaviors"), 0);
    std::shared_ptr<Entry> folder = std::make_shared<Entry>(nullptr, "Behaviors");
    std::shared_ptr<Entry> entry;
    // Documents deleted through the hook since the fixture was built. A preview that was never
    // made adds nothing here.
    int deleted = 0;
};

// Two controllers made from one entry must not share a scene, and releasing them one at a time
// must move the count from 0 to 1 and then to 2.
TEST_F(QVLibraryPreviewSceneTest, APreviewFileBecomesTheControllersOwnSceneAndItsDocumentGoesWithIt)
{
    // Taken before the call, so that a preview document which made itself current would be noticed
    // afterwards.
    QVDocument* current = theApp->getCurrentDoc();
    auto controller = QVMakeLibraryPreviewController(*entry, &registry);
    ASSERT_TRUE(controller);
    // The application's current document is left as it was.
    EXPECT_EQ(theApp->getCurrentDoc(), current);
    auto* node = dynamic_cast<QVLibraryNodePreviewCtrl*>(controller.get());
    ASSERT_NE(node, nullptr);
    QVScene* scene = controller->scene();
    ASSERT_NE(scene, nullptr);
    // For a preview file the node played is the scene as a whole, not one object in it. The cast
    // gives both sides of the comparison the same pointer type.
    EXPECT_EQ(node->getRenderNode(), static_cast<QVRenderNode*>(scene));
    EXPECT_NE(scene->getRenderManager(), nullptr);
    EXPECT_NE(scene->getDocument(), current);
    // The preview plays the scene's time range.
    EXPECT_EQ(controller->timeRange().start, scene->getTimeRange().start);
    EXPECT_EQ(controller->timeRange().duration, scene->getTimeRange().duration);
    // Each call builds a new document.
    auto second = QVMakeLibraryPreviewController(*entry, &registry);
    ASSERT_TRUE(second);
    // Compared before the first controller is released, because its scene is deleted along with
    // its document and the pointer is of no use after that.
    EXPECT_NE(second->scene(), scene);
    controller.reset();
    EXPECT_EQ(deleted, 1);
    second.reset();
    EXPECT_EQ(deleted, 2);
}

// Three refusals, in an order that matters: the file is first intact, then overwritten with text,
// then removed. The first call therefore fails for want of a component and not because of the
// file.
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
    // The hook runs for documents a controller owned. No controller was made in this test, so the
    // count is still 0, even though the first call had already made a document.
    EXPECT_EQ(deleted, 0);
}

// A preview file kept in the machine-wide library for an entry of the
// application bundle: the media it names lie beside the entry, not beside
// the preview file, and are looked for there.
TEST_F(QVLibraryPreviewSceneTest, MediaBesideTheEntryAreFoundForAPreviewFileKeptElsewhere)
{
    temp.mkdir("global/Behaviors");
    // The project leaves the entry's folder while its pictures stay behind, so the folder of the
    // preview file and the folder of the media are now different ones.
    std::filesystem::rename(temp / "bundle/Behaviors/Spin.plxp", temp / "global/Behaviors/Spin.plxp");
    // The fifth picture. Without it the scene would report missing footage for a reason that has
    // nothing to do with where the media are looked for.
    std::filesystem::copy_file(std::string(PLEXA_TEST_DATA_DIR) + "/../../samples/render/layers2d-stencil.png",
                               temp / "bundle/Behaviors/layers2d-stencil.png");
    temp.write("bundle/Behaviors/Spin.plxl", "");
    // Checked first: if the path still led into the bundle folder, the footage checks below would
    // say nothing about a preview file kept elsewhere.
    ASSERT_EQ(entry->getPreviewPath(), std::optional<std::string>(temp / "global/Behaviors/Spin.plxp"));
    auto controller = QVMakeLibraryPreviewController(*entry, &registry);
    ASSERT_TRUE(controller);
    ASSERT_NE(controller->scene(), nullptr);
    EXPECT_FALSE(controller->scene()->isMissingFootage());
    controller.reset();
    // Without them beside the entry they stay missing.
    for (const char* name : {"layers2d-blue.png", "layers2d-green.png", "layers2d-grey.png", "layers2d-red.png",
                             "layers2d-stencil.png"})
        std::filesystem::remove(temp / (std::string("bundle/Behaviors/") + name));
    auto missing = QVMakeLibraryPreviewController(*entry, &registry);
    // Missing media do not refuse the preview. A controller still comes back, and the scene it
    // holds reports the gap.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->scene()->isMissingFootage());
}

// Class ID by which SetUp finds the factory of the shapes, and which also owns the extra preview
// component.
const KWUUID kTestShapeFactory(0x712462a4, 0x323911d7, 0x8f840003, 0x9389b702);
// Object type given to the entry in the gradient test. The registry has no component for this ID,
// so that preview has to come through the factories of the shape that shows the gradient.
const KWUUID kTestGradientFactory(0xf32e7a31, 0x146f11d8, 0xa20a000a, 0x95af9f7e);

/// A preview component registered for one factory (the controllers are made
/// by the node preview's creator, whichever component answers).
class FactoryPreviewComponent : public QVLibraryPreviewComponent {
public:
    // The first ID is the component's own and is made up. The owner is what ties the component to
    // the objects of one factory.
    explicit FactoryPreviewComponent(const KWUUID& owner)
        : QVLibraryPreviewComponent(KWUUID(0x1, 0x2, 0x3, 0x4), owner)
    {
    }
    // Returns null, so a controller that came from here would fail the ASSERT_TRUE that follows
    // each successful call.
    std::unique_ptr<QVUIObject> create(QVRenderNode*, QVScene*) override { return nullptr; }
};

/// A shape whose preview is a separate sample node of the given size.
class SampledShape : public QVRotoshape {
public:
    // `made` points at a variable of the test. It receives the sample node once the preview asks
    // for one, which lets the test examine a node it did not create itself.
    SampledShape(QVFactory* factory, double width, double height, QVRotoshape** made)
        : QVRotoshape(factory, KWString("Sampled"), QVNextObjectID()), _width(width), _height(height), _made(made)
    {
    }
    // Builds a new rectangle on each call, separate from this shape, and reports it through _made;
    // a second call would overwrite the pointer from the first.
    QVRotoshape* getPreviewSceneNode() override
    {
        auto* node = new QVRotoshape(getFactory(), KWString("Sample"), QVNextObjectID());
        // Off the origin, so that centring shows.
        node->addVertex(kCMTimeZero, 10, 20);
        // With a size of 60 × 40 the corners are (10, 20), (70, 20), (70, 60) and (10, 60), so the
        // outline's centre is (40, 40) and a missing translation cannot pass for a centred one.
        node->addVertex(kCMTimeZero, 10 + _width, 20);
        node->addVertex(kCMTimeZero, 10 + _width, 20 + _height);
        node->addVertex(kCMTimeZero, 10, 20 + _height);
        node->closeCurve();
        *_made = node;
        return node;
    }

private:
    double _width;
    double _height;
    // Points into the test's stack frame, so the shape must not be asked for its sample after that
    // variable is gone.
    QVRotoshape** _made;
};

/// Entries whose objects are given by the test.
class QVLibraryContentPreviewTest : public QVLibraryPreviewSceneTest {
protected:
    void SetUp() override
    {
        // Runs first because the registry, the folder and the deleter hook used below come from
        // it.
        QVLibraryPreviewSceneTest::SetUp();
        shapeFactory = QVFactories::getInstance().findFactory(kTestShapeFactory);
        ASSERT_NE(shapeFactory, nullptr);
        registry.addUIComponent(std::make_unique<FactoryPreviewComponent>(kTestShapeFactory));
        // Replaces reading a preset from disk. The entry passed in is ignored; the makers in
        // `objects` run in order and each result is wrapped in a paste entry. The objects are
        // built anew on each read, and an empty `objects` gives an empty list.
        QVLibraryModule::setPresetReader([this](QVLibraryEntry&) {
            auto list = std::make_unique<QVPasteList>();
            for (auto& make : objects) {
                QVFactoryBase* object = make();
                auto* paste = new QVPasteEntry(object, object->getSerializer(), nullptr, KWString(), KWString(), 1);
                paste->setOwnedByPasteboard(true);
                list->append(paste);
            }
            return list;
        });
        // No Content.plxp lies beside this entry at the start, so its preview is made from its
        // objects or its factory. The generator test copies such a file in later to switch to the
        // other path.
        content = std::make_shared<Entry>(folder.get(), "Content");
        content->setFlags(Entry::kInAppBundle);
    }
    void TearDown() override
    {
        // The reader captures the fixture as well, so it is removed before the base class clears
        // up.
        QVLibraryModule::setPresetReader(nullptr);
        QVLibraryPreviewSceneTest::TearDown();
    }
    // A closed rectangle from the origin to (width, height). It is returned as a plain pointer,
    // and the preset reader passes it on inside a paste entry.
    QVRotoshape* rectangle(double width, double height, bool enabled = true)
    {
        auto* shape = new QVRotoshape(shapeFactory, KWString("Rect"), QVNextObjectID());
        shape->addVertex(kCMTimeZero, 0, 0);
        shape->addVertex(kCMTimeZero, width, 0);
        shape->addVertex(kCMTimeZero, width, height);
        shape->addVertex(kCMTimeZero, 0, height);
        shape->closeCurve();
        if (!enabled)
            shape->disable(false);
        return shape;
    }
    // Bounds for a default render state. They include the outline's stroke but not the node's
    // translation, so a test can work out from them which translation would centre the node.
    static KWRect<double> boundsOf(QVRenderNode* node)
    {
        KWRect<double> bounds;
        node->getBounds(&bounds, QVRenderState());
        return bounds;
    }

    QVFactory* shapeFactory = nullptr;
    // Makers instead of finished objects, because the preset reader runs them on each read and has
    // to hand out new objects every time.
    std::vector<std::function<QVFactoryBase*()>> objects;
    std::shared_ptr<Entry> content;
};

TEST_F(QVLibraryContentPreviewTest, AGradientPresetFillsARectangleCentredOnTheOrigin)
{
    // A gradient preset file: its object type, no factory of its own.
    content->setFactoryID(kTestGradientFactory);
    auto controller = QVMakeLibraryPreviewController(*content, &registry);
    ASSERT_TRUE(controller);
    auto* node = dynamic_cast<QVLibraryNodePreviewCtrl*>(controller.get());
    ASSERT_NE(node, nullptr);
    auto* shape = dynamic_cast<QVRotoshape*>(node->getRenderNode());
    ASSERT_NE(shape, nullptr);
    // Four vertices are the plain rectangle that carries the gradient; the entry itself supplied
    // no shape.
    EXPECT_EQ(shape->getNumberOfVertices(), 4u);
    EXPECT_EQ(shape->getScene(), controller->scene());
    EXPECT_EQ(controller->sceneNodeID(), shape->getInstanceID());
    const KWRect<double> bounds = boundsOf(shape);
    // 244 × 176 around the origin, with the same stroke margin on every side.
    EXPECT_DOUBLE_EQ(bounds.x + bounds.width / 2, 0);
    EXPECT_DOUBLE_EQ(bounds.y + bounds.height / 2, 0);
    // A stroke margin m on every side cancels out: (244 + 2m) − (176 + 2m) = 68. The check holds
    // whatever the stroke width is.
    EXPECT_DOUBLE_EQ(bounds.width - bounds.height, 244 - 176);
    EXPECT_GE(bounds.width, 244);
    // Together with the lower limit this allows a margin of at most (250 − 244) / 2 = 3 on each
    // side.
    EXPECT_LE(bounds.width, 250);
    controller.reset();
    EXPECT_EQ(deleted, 1);
    // Without a component along the shape's factories there is no preview.
    QVUIComponents none;
    EXPECT_FALSE(QVMakeLibraryPreviewController(*content, &none));
    // Still 1 from the controller released above. The refused call did not go through the hook.
    EXPECT_EQ(deleted, 1);
}

// One object is previewed through the component of its own factory, two are previewed as a whole
// scene. In both cases the scene must hold copies and not the objects that were read.
TEST_F(QVLibraryContentPreviewTest, LibraryObjectsPlayAsCopiesOfTheirOwnNodes)
{
    struct Case {
        int shapes;
        bool byFactory;
    };
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.shapes);
        // The list belongs to the fixture and keeps the makers of the previous round, which refer
        // to a vector that no longer exists.
        objects.clear();
        std::vector<QVRotoshape*> originals;
        for (int i = 0; i < c.shapes; ++i)
            objects.push_back([this, &originals] {
                // Remembers the address of each object the reader made, for the comparison with
                // the copy further down.
                originals.push_back(rectangle(40, 30));
                return originals.back();
            });
        auto controller = QVMakeLibraryPreviewController(*content, &registry);
        ASSERT_TRUE(controller);
        auto* node = dynamic_cast<QVLibraryNodePreviewCtrl*>(controller.get());
        ASSERT_NE(node, nullptr);
        QVScene* scene = controller->scene();
        ASSERT_NE(scene, nullptr);
        if (c.byFactory) {
            // One object: the component of its kind, told the copy's identifier.
            auto* copy = dynamic_cast<QVRotoshape*>(node->getRenderNode());
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->getScene(), scene);
            EXPECT_EQ(controller->sceneNodeID(), copy->getInstanceID());
            for (QVRotoshape* original : originals)
                EXPECT_NE(copy, original);
            // The identifier the controller reports must lead back to the copy within its own
            // scene, or whoever looks the node up by it would find nothing.
            EXPECT_EQ(scene->getNode(controller->sceneNodeID()), copy);
        } else {
            // Several: the whole scene plays.
            EXPECT_EQ(node->getRenderNode(), static_cast<QVRenderNode*>(scene));
        }
        // Adding the copies must leave the scene out of its loading state.
        EXPECT_FALSE(scene->isLoading());
        EXPECT_EQ(controller->timeRange().start, scene->getTimeRange().start);
        EXPECT_EQ(controller->timeRange().duration, scene->getTimeRange().duration);
    }
}

// The first sample fits the preview and the scene keeps 140 × 105. The second, 300 × 200, does not
// fit, so the scene takes the size of the sample's bounds.
TEST_F(QVLibraryContentPreviewTest, ASampleNodeLargerThanThePreviewEnlargesTheSceneAndIsCentred)
{
    struct Case {
        double width, height;
        // Zero means that the expected size is not fixed in advance but read from the sample's
        // bounds, since the stroke adds to the nominal size.
        std::int32_t sceneWidth, sceneHeight;
    };
    for (const Case c : {Case{60, 40, 140, 105}, Case{300, 200, 0, 0}}) {
        SCOPED_TRACE(c.width);
        QVRotoshape* sample = nullptr;
        // The size is captured by value and `sample` by reference, so the variable is filled in
        // while the controller is being made.
        objects = {[this, c, &sample] { return new SampledShape(shapeFactory, c.width, c.height, &sample); }};
        auto controller = QVMakeLibraryPreviewController(*content, &registry);
        ASSERT_TRUE(controller);
        QVScene* scene = controller->scene();
        ASSERT_NE(scene, nullptr);
        auto* node = dynamic_cast<QVLibraryNodePreviewCtrl*>(controller.get());
        ASSERT_NE(node, nullptr);
        // The whole scene plays, over two seconds.
        EXPECT_EQ(node->getRenderNode(), static_cast<QVRenderNode*>(scene));
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(scene->getTimeRange().duration), 2.0);
        // Non-null shows that the shape was asked for its separate sample node and was not simply
        // copied.
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->getScene(), scene);
        // The shape's own bounds (its outline's stroke too), before its
        // translation, which centres them.
        const KWRect<double> bounds = boundsOf(sample);
        // The scene size is a whole number, so the fraction of the bounds is cut off, not rounded.
        EXPECT_EQ(scene->getSettings().width, c.sceneWidth ? c.sceneWidth : static_cast<std::int32_t>(bounds.width));
        EXPECT_EQ(scene->getSettings().height,
                  c.sceneHeight ? c.sceneHeight : static_cast<std::int32_t>(bounds.height));
        if (!c.sceneWidth) {
            EXPECT_GE(bounds.width, c.width);
        }
        double x = 0, y = 0, z = 0;
        sample->getTranslation(&x, &y, &z, kCMTimeZero);
        // For 300 × 200 the outline runs from 10 to 310 and from 20 to 220. Its centre is (160,
        // 120), so with an even stroke margin the translation is about (−160, −120).
        EXPECT_NEAR(x, -(bounds.x + bounds.width / 2), 1e-9);
        EXPECT_NEAR(y, -(bounds.y + bounds.height / 2), 1e-9);
    }
}

TEST_F(QVLibraryContentPreviewTest, ContentWithoutAnEnabledObjectHasNoPreview)
{
    // No makers are set yet, so the reader returns an empty list.
    EXPECT_FALSE(QVMakeLibraryPreviewController(*content, &registry));
    // One object, but a disabled one: it must count as no content at all.
    objects = {[this] { return rectangle(10, 10, false); }};
    EXPECT_FALSE(QVMakeLibraryPreviewController(*content, &registry));
    EXPECT_EQ(deleted, 0);
}

TEST_F(QVLibraryContentPreviewTest, AGeneratorWithoutAPreviewFilePlaysANewNodeForSixtyFrames)
{
    // The entry has no objects and no preview file here. The factory ID is all there is to make a
    // node from.
    content->setFactoryID(kTestShapeFactory);
    auto controller = QVMakeGeneratorPreviewController(*content, &registry);
    ASSERT_TRUE(controller);
    QVScene* scene = controller->scene();
    ASSERT_NE(scene, nullptr);
    const CMTime frame = scene->getFrameDuration();
    // Sixty frames are written as sixty times the frame's value over the same timescale. At a
    // frame of 1/30 s that is 60/30, or two seconds. CMTimeCompare returns 0 for equal times even
    // when they are written differently.
    EXPECT_EQ(CMTimeCompare(scene->getTimeRange().duration, CMTimeMake(frame.value * 60, frame.timescale)), 0);
    EXPECT_EQ(CMTimeCompare(controller->timeRange().duration, scene->getTimeRange().duration), 0);
    auto* node = dynamic_cast<QVLibraryNodePreviewCtrl*>(controller.get());
    ASSERT_NE(node, nullptr);
    auto* shape = dynamic_cast<QVRotoshape*>(node->getRenderNode());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(scene->getNode(controller->sceneNodeID()), shape);
    // The preview's own scene holds the node, so every tick asks for a frame.
    int frames = 0;
    // The first callback is left empty because this test does not follow it; the second counts the
    // frames the controller asks for.
    node->setImagePreviewView({[] {}, [&frames](const CMTime&) { ++frames; }});
    node->togglePlay(nullptr);
    // Each request is answered with renderComplete before the next tick, so no tick meets a frame
    // that is still being rendered.
    node->renderComplete();
    for (int i = 0; i < 5; ++i) {
        node->playCB();
        node->renderComplete();
    }
    // Five ticks and one frame for the start of playback make six.
    EXPECT_EQ(frames, 6);
    node->stopPlaying();
    controller.reset();
    EXPECT_EQ(deleted, 1);
    // No factory, or one that makes no scene nodes: none.
    Entry bare(folder.get(), "Bare");
    // This entry was given no factory ID, so there is nothing to make a node with.
    EXPECT_FALSE(QVMakeGeneratorPreviewController(bare, &registry));
    // With a preview file the file plays.
    std::filesystem::copy_file(temp / "bundle/Behaviors/Spin.plxp", temp / "bundle/Behaviors/Content.plxp");
    auto file = QVMakeGeneratorPreviewController(*content, &registry);
    ASSERT_TRUE(file);
    // With Content.plxp in place the node played is the scene of the file, no longer a new shape
    // from the factory.
    EXPECT_EQ(dynamic_cast<QVLibraryNodePreviewCtrl*>(file.get())->getRenderNode(),
              static_cast<QVRenderNode*>(file->scene()));
}

// A plug-in generator's live preview: a new generator made for its
// plug-in (the plug-in's class names it), alone in its scene.
TEST_F(QVLibraryContentPreviewTest, APlugInGeneratorPreviewsANodeMadeForItsPlugIn)
{
    // The add-on registry is shared by the whole process. It is emptied before the scan so that
    // the test plug-ins are the ones found, and again at the end so that later tests do not see
    // them.
    ADNAddonry::sharedAddonry().reset();
    ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    QVFxGenerator_Factory* factory = QVFxGenerator_Factory::_instance;
    ASSERT_NE(factory, nullptr);
    // The fixture registers components for scenes and shapes only, so the generator's factory
    // needs one of its own before a controller can be made.
    registry.addUIComponent(std::make_unique<FactoryPreviewComponent>(factory->getClassID()));
    auto generator = std::make_shared<QVGeneratorLibEntry>(folder.get(), "TestCheckerGenerator", factory);
    generator->setDisplayName("Test Checker Generator");
    ASSERT_EQ(generator->getPreviewType(), 4);
    auto controller = QVMakeGeneratorPreviewController(*generator, &registry);
    ASSERT_TRUE(controller);
    auto* node = dynamic_cast<QVLibraryNodePreviewCtrl*>(controller.get());
    ASSERT_NE(node, nullptr);
    auto* made = dynamic_cast<QVFxGenerator*>(node->getRenderNode());
    ASSERT_NE(made, nullptr);
    // The right node type is not enough: the generator must also have been connected to its
    // plug-in.
    EXPECT_NE(made->getPlugInObject(), nullptr);
    EXPECT_EQ(controller->scene()->getNode(controller->sceneNodeID()), made);
    controller.reset();
    EXPECT_EQ(deleted, 1);
    ADNAddonry::sharedAddonry().reset();
}

} // namespace

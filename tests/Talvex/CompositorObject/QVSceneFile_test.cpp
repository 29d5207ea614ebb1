// The scene's element in the project file, read and written through the
// document: round trip of a full scene, the reader's cases of old and
// repaired files, and damaged input.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/Channels/QVChannelStringEnum.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/CompositorObject/QVSceneDescription.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWException.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurveSetListSerializer.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Scans the table of built-in factories for the name and returns its class ID. An unknown name
// records a failure but does not end the test: the caller goes on with a default-built KWUUID, so
// the first failure printed is the one to look at.
KWUUID sftClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

/// A project file around a scene body; `head` goes before the scene (the
/// factory table, scene-independent elements).
std::string sftProject(const std::string& sceneBody, const std::string& head = "",
                    const std::string& version = "5.10")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"" + version + "\">\n" + head +
           "<scene>\n" + sceneBody + "</scene>\n</qvml>\n";
}

// Makes one row of the file's factory table. The number is local to the file and is what a
// factoryID attribute further down refers to; the UUID names the class. The row ends in a newline,
// so it counts as one line when an error line is worked out.
std::string sftFactoryLine(int number, const char* factoryName)
{
    return "<factory id=\"" + std::to_string(number) + "\" uuid=\"" + sftClassOf(factoryName).getUTF8String() +
           "\"/>\n";
}

// Gives the names in list order, so one comparison checks the count, the order and the identity of
// the behaviours. The built-in behaviour of a layer is in the list too.
std::vector<std::string> sftNamesOf(const QVBehaviorList& behaviors)
{
    std::vector<std::string> names;
    for (QVBehavior* behavior : behaviors)
        names.push_back(behavior->getName().toUTF8());
    return names;
}

// The project node is a root node as well and comes first, so a scene with one layer gives two
// names.
std::vector<std::string> sftRootNames(QVScene& scene)
{
    std::vector<std::string> names;
    for (QVSceneNode* node : scene.getRootNodes())
        names.push_back(node->getName().toUTF8());
    return names;
}

// Searches for a part of the problem's text, which lets the tests name the words that matter
// without repeating whole messages.
bool sftReportHas(const QVDocument& document, const std::string& text)
{
    for (const QVLoadProblem& problem : document.getLoadReport())
        if (problem.text.toUTF8().find(text) != std::string::npos)
            return true;
    return false;
}

/// A node whose body cannot be written (the save must fail cleanly).
class SftBrokenNode : public QVSceneNode {
public:
    // Has no factory and the ID 0. The node is meant for one save that must stop at its body, so
    // nothing here has to be readable again.
    SftBrokenNode() : QVSceneNode(nullptr, KWString("Broken"), 0) {}
    // Throws a plain standard exception, not a KWException. The save test catches KWException, so
    // it also checks that the save turns the one into the other and keeps the message.
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override { throw std::runtime_error("disk on fire"); }
};

/// A behaviour factory that makes nothing (a plug-in that failed, say).
class SftBarrenBehaviorFactory : public QVBehaviorFactory {
public:
    // The malformed-input test writes this ID into the file's factory table as number 4. The
    // reader then finds this factory registered and gets null from it, which is a different case
    // from an ID that no factory has.
    static constexpr KWUUID kClassID{0x5F7E0001u, 0x00000000u, 0x00000000u, 0x00000042u};
    SftBarrenBehaviorFactory()
        : QVBehaviorFactory(kClassID, KWUUID{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u}, 0, KWUUID())
    {
    }
    // Null from a factory that was found is the case under test: the reader has to drop the
    // element together with its content and go on with the rest of the layer.
    QVBehavior* createBehavior(const KWString&, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorCopy(QVBehavior*, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorInstance(QVBehavior*) override { return nullptr; }
    KWString longDescription() const override { return KWString(); }
};

/// A node class holding, in its object folder, one channel of each kind no
/// built-in node class holds yet: reference, picker, image well, string
/// enumeration and enumeration with list. Its constructor makes them, so a
/// node read back has them and its folders read their values into them.
class SftChannelHolder : public QVSceneNode {
public:
    // The IDs run on from 201, so kPicker is 202, kWell 203, kStringEnum 204 and kEnumWithList
    // 205. They identify the channels inside the folder, both for channel() and for values read
    // from a file, so two channels must not share one.
    enum : std::uint32_t { kReference = 201, kPicker, kWell, kStringEnum, kEnumWithList };

    SftChannelHolder(QVFactory* factory, const KWString& name, std::uint32_t id) : QVSceneNode(factory, name, id)
    {
        // Each channel is given the folder as its parent and no pointer is kept here; channel()
        // finds it again by its ID in that folder. This must happen in the constructor: on
        // reading, the node is first made by its factory and then filled, so the channels have to
        // exist before their values arrive.
        QVChannelFolder* folder = &getObjectFolder();
        new QVChanSceneNodeRef(KWString("Target"), folder, kReference, 0);
        new QVChanSceneNodeRefWithPicker(KWString("Picked"), folder, kPicker, 0);
        new QVChannelImageWithOptions(KWString("Well"), folder, kWell, 0);
        // The value counts the names from 0, so the value 1 set in the round-trip test selects
        // "Green".
        new QVChannelStringEnum(KWString("Red;Green;Blue"), KWString("Colour"), folder, kStringEnum, 0);
        // Starts with an empty list. The round-trip test adds its entries, so the strings and tags
        // it finds after reading must have come from the file and not from this constructor.
        new QVChannelEnumWithList(KWString(""), KWString("Mode"), folder, kEnumWithList, 0);
    }
    // Makes no channels itself, unlike the other constructor: everything the copy holds comes from
    // the QVSceneNode copy and its flags.
    SftChannelHolder(const SftChannelHolder& source, std::uint32_t copyFlags) : QVSceneNode(source, copyFlags) {}

    template <class T>
    T& channel(std::uint32_t id)
    {
        // The cast gives null both when no child has the ID and when the child is of another
        // class, so one check covers both. The exception ends the test at once, which lets callers
        // use the returned reference without a check of their own.
        auto* found = dynamic_cast<T*>(getObjectFolder().getChildWithID(id));
        if (!found)
            throw std::logic_error("channel " + std::to_string(id) + " missing");
        return *found;
    }
};

// Makes SftChannelHolder nodes under a class ID of its own. It has to be registered while a file
// with such a node is read, since the reader finds the factory through that ID.
class SftChannelHolderFactory : public QVSceneNodeFactory {
public:
    static constexpr KWUUID kClassID{0x5F7E0002u, 0x00000000u, 0x00000000u, 0x00000043u};
    SftChannelHolderFactory() : QVSceneNodeFactory(kClassID, KWUUID(), 0) {}
    QVSceneNode* createNode(const KWString& name, std::uint32_t id) override
    {
        // The node is given this factory and points at it from then on. A factory object must
        // therefore outlive the nodes it made, which decides the order of declarations in the
        // tests.
        return new SftChannelHolder(this, name, id);
    }
    QVSceneNode* createNodeCopy(QVSceneNode* source, std::uint32_t copyFlags) override
    {
        // A source of another class gives null instead of a copy, because the copy constructor
        // needs an SftChannelHolder.
        auto* holder = dynamic_cast<SftChannelHolder*>(source);
        return holder ? new SftChannelHolder(*holder, copyFlags) : nullptr;
    }
    QVSceneNode* createNodeInstance(QVSceneNode*) override { return nullptr; }
};

/// A node that notes, as it is read, which scene is being read and whether
/// that scene says it is loading.
class SftReadWitness : public QVSceneNode {
public:
    SftReadWitness(QVFactory* factory, const KWString& name, std::uint32_t id) : QVSceneNode(factory, name, id) {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // Both fields are taken before the base class starts its part, so they show the state the
        // scene is in when the reading of this node begins. They stay at null and false on a node
        // that was never read, such as the one the test makes by hand.
        sceneBeingRead = QVScene::getSceneBeingRead();
        // The null check comes first because isLoading() needs a scene; with none being read the
        // result is false.
        loadingWhileRead = sceneBeingRead && sceneBeingRead->isLoading();
        return QVSceneNode::parseBegin(stream);
    }
    QVScene* sceneBeingRead = nullptr;
    bool loadingWhileRead = false;
};

// Makes the witness nodes for the loading test. As they are only created and read there, copies
// and instances give null.
class SftReadWitnessFactory : public QVSceneNodeFactory {
public:
    static constexpr KWUUID kClassID{0x5F7E0003u, 0x00000000u, 0x00000000u, 0x00000044u};
    SftReadWitnessFactory() : QVSceneNodeFactory(kClassID, KWUUID(), 0) {}
    QVSceneNode* createNode(const KWString& name, std::uint32_t id) override
    {
        return new SftReadWitness(this, name, id);
    }
    QVSceneNode* createNodeCopy(QVSceneNode*, std::uint32_t) override { return nullptr; }
    QVSceneNode* createNodeInstance(QVSceneNode*) override { return nullptr; }
};

// Lists the members of a media layer in their order. It takes a QVSceneNode so that the result of
// getNode() can be passed without a cast.
std::vector<std::string> sftMemberNames(QVSceneNode& holder)
{
    std::vector<std::string> names;
    for (QVSceneNode* member : holder.descendantList())
        names.push_back(member->getName().toUTF8());
    return names;
}

// The tests build scenes through the application object of the fixture and use two of its helpers:
// save() gives the project file as text, and read() gives a document that the fixture keeps. A
// document from read() stays usable until dropReadDocuments() or the end of the test.
class QVSceneFileTest : public doctest::ProjectFileFixture {
protected:
    QVSceneFileTest() : ProjectFileFixture("qvscenefile") {}

    /// Registers a factory made by the test for the rest of it. The
    /// documents the fixture read back hold nodes the factory made, which
    /// point at it: they go before it is unregistered, and the factory
    /// object itself must be declared before any document of the test.
    class ScopedFactory {
    public:
        // Registration has to come before the read() that needs the factory, because the reader
        // looks the class up by its ID. Creating nodes straight from the factory object works
        // without it.
        ScopedFactory(QVSceneFileTest& test, QVFactory& factory) : _test(test), _factory(factory)
        {
            QVFactories::getInstance().addFactory(&_factory);
        }
        // A copy would unregister the same factory a second time, so copying is ruled out.
        ScopedFactory(const ScopedFactory&) = delete;
        ScopedFactory& operator=(const ScopedFactory&) = delete;
        // Locals are destroyed in reverse order. With factory, document and ScopedFactory declared
        // in that order, this runs first, then the document deletes its nodes, and the factory
        // goes last. The order factory, ScopedFactory, document works too, since the factory still
        // outlives every node.
        ~ScopedFactory()
        {
            _test.dropReadDocuments();
            QVFactories::getInstance().removeFactory(&_factory);
        }

    private:
        QVSceneFileTest& _test;
        QVFactory& _factory;
    };

    // Creates a node of a built-in class through the application and checks its type. A wrong
    // class or a failed creation records a failure and gives null without ending the test. Tests
    // that need the node's ID ask for it after the node has been added to the scene.
    template <class T = QVSceneNode>
    T* make(const char* factoryName, const char* name)
    {
        QVSceneNode* node = _app.createSceneNode(sftClassOf(factoryName), KWString(name), 0);
        auto* typed = dynamic_cast<T*>(node);
        EXPECT_NE(typed, nullptr) << factoryName;
        return typed;
    }
};

} // namespace

// --- Round trip ----------------------------------------------------------------------------------------

TEST_F(QVSceneFileTest, AFullSceneIsWrittenBackWithTheSameBytes)
{
    // Declared first: the documents below hold a node it makes.
    SftChannelHolderFactory holderFactory;
    // A new document already has a scene with a project node, which is why "Project" leads the
    // list of root names further down although the test adds no such node.
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    // At 25 frames a second one frame lasts 153600 / 25 = 6144 units of the timescale used below,
    // so CMTimeMake(6144 * n, 153600) is the time of frame n.
    scene.getSettings().setFrameRate(25, false);

    // Builds four levels, layer, group, inner group and image, with two masks on the image. This
    // makes the writer and the reader go through each kind of nesting in a single file.
    auto* layer = make<QVLayer>("QVLayer_Factory", "Layer");
    scene.addRootNodeBefore(layer, nullptr);
    auto* group = make<QVGroup>("QVGroup_Factory", "Group");
    layer->addDescendantAfter(group, nullptr);
    auto* inner = make<QVGroup>("QVGroup_Factory", "Inner group");
    group->addDescendantAfter(inner, nullptr);
    auto* image = make<QVElement>("QVImageElement_Factory", "Image");
    inner->addDescendantAfter(image, nullptr);
    image->addMaskAfter(make("QVImageMask_Factory", "Mask 1"), nullptr);
    // A shape mask as the tools leave one: finished (a read shape is).
    auto* shapeMask = make<QVRotoshape>("QVRotoMask_Factory", "Mask 2");
    shapeMask->completeCurve();
    image->addMaskAfter(shapeMask, nullptr);
    image->setFlags(kQVSceneNodeEffectsOff);

    QVEffect* key = _app.createEffect(sftClassOf("QVPrimatteRT_Factory"), KWString("Key"), 0);
    ASSERT_NE(key, nullptr);
    key->setName(KWString("Key")); // a keyer starts out named after its plug-in
    layer->addEffect(key, nullptr);
    // The built-in behaviour stays last, after those the user adds.
    ASSERT_EQ(layer->getBehaviors().size(), 1u);
    QVBehavior* builtIn = layer->getBehaviors().front();
    for (const char* name : {"Path A", "Path B"}) {
        QVBehavior* behavior = _app.createBehavior(sftClassOf("QVMotionPathBehavior_Factory"), KWString(name), 0);
        ASSERT_NE(behavior, nullptr);
        // The place is given as the built-in behaviour, not as the end of the list. The reader
        // keeps the built-in one last, so any other order here would not match the copy.
        layer->insertBehaviorBefore(behavior, builtIn);
    }
    ASSERT_EQ(sftNamesOf(layer->getBehaviors()).size(), 3u) << "two read behaviours and the built-in one";

    auto* camera = make<QVCamera>("QVCamera_Factory", "Camera");
    scene.addRootNodeBefore(camera, nullptr);
    auto* light = make<QVLight>("QVLight_Factory", "Light");
    scene.addRootNodeBefore(light, nullptr);
    auto* footage = make<QVFootageLayer>("QVFootageLayer_Factory", "Media");
    scene.addRootNodeBefore(footage, nullptr);
    auto* audio = make<QVAudioLayer>("QVAudioLayer_Factory", "Sound");
    scene.addRootNodeBefore(audio, nullptr);
    // The link is set in both directions, so whichever of the two nodes is read first names an ID
    // that has not been read yet.
    camera->addLinkedID(light->getInstanceID());
    light->addLinkedID(camera->getInstanceID());

    // Media members: two footage items and a node of another class, whose
    // object folder holds the channel kinds no built-in node class holds.
    ScopedFactory registered(*this, holderFactory);
    auto* clipA = make<QVFootage>("QVFootage_Factory", "Clip A");
    footage->addDescendantBefore(clipA, nullptr);
    footage->addDescendantBefore(make("QVFootage_Factory", "Clip B"), nullptr);
    // The factory returns the base class; the static cast is right because this factory's
    // createNode() makes nothing but SftChannelHolder nodes.
    auto* holder = static_cast<SftChannelHolder*>(holderFactory.createNode(KWString("Holder"), 0));
    footage->addDescendantBefore(holder, nullptr);
    audio->addDescendantBefore(make<QVAudioTrack>("QVAudioTrack_Factory", "Track 1"), nullptr);
    audio->addDescendantBefore(make<QVAudioTrack>("QVAudioTrack_Factory", "Track 2"), nullptr);
    // The references are set only now because they store the instance ID of a node, and camera,
    // light and clip have all joined the scene by this point.
    holder->channel<QVChanSceneNodeRef>(SftChannelHolder::kReference).setNode(camera);
    holder->channel<QVChanSceneNodeRefWithPicker>(SftChannelHolder::kPicker).setNode(light);
    auto& well = holder->channel<QVChannelImageWithOptions>(SftChannelHolder::kWell);
    well.getImage().setObjectID(clipA->getInstanceID());
    well.getFrameChannel().setValue(kCMTimeZero, 12.0);
    well.getHoldFrame().setValue(kCMTimeZero, 1.0);
    holder->channel<QVChannelStringEnum>(SftChannelHolder::kStringEnum).setValue(kCMTimeZero, 1.0);
    auto& list = holder->channel<QVChannelEnumWithList>(SftChannelHolder::kEnumWithList);
    // Each entry has a tag next to its name, and the channel's value is the tag, not the position.
    // "High" is the second entry but is selected by the value 30.
    list.addString(KWString("Low"), 0);
    list.addString(KWString("High"), 30);
    list.setValue(kCMTimeZero, 30.0);
    // Looks at the references before anything is saved. If one of them is wrong later, the fault
    // then lies in writing or reading and not in the set-up.
    ASSERT_EQ(holder->channel<QVChanSceneNodeRef>(SftChannelHolder::kReference).getObjectID(),
              camera->getInstanceID());
    ASSERT_EQ(holder->channel<QVChanSceneNodeRefWithPicker>(SftChannelHolder::kPicker).getObjectID(),
              light->getInstanceID());
    ASSERT_EQ(well.getImage().getObjectID(), clipA->getInstanceID());

    scene.getGuides().insert(QVGuide(-100.0f, true));
    scene.getGuides().insert(QVGuide(50.5f, false));
    scene.getRootChannel()->getTimeMarkers()->insert(QVTimeMarker(CMTimeMake(6144 * 3, 153600)));
    // The current time is frame 7, or 43008 / 153600 = 0.28 seconds.
    scene.setCurrentTime(CMTimeMake(6144 * 7, 153600));
    scene.setTimeRange(KWTimeRange{kCMTimeZero, CMTimeMake(6144 * 100, 153600)});
    // Starts at frame 10 and lasts 20 frames, unlike the time range of 100 frames. The two must
    // differ: a file with a time range alone also gets it as play range, so equal values would
    // hide a play range that was not written.
    scene.setPlayRange(KWTimeRange{CMTimeMake(6144 * 10, 153600), CMTimeMake(6144 * 20, 153600)});
    scene.setFlag(QVScene::kFlagGuidesLocked);
    // The groups do not write their children yet: the current object is a
    // root node.
    scene.setCurrentObject(camera);
    scene.setActiveLayer(layer);
    // The element is given as name, attributes, text and children. The ampersand in the child's
    // text has to be escaped in the file and restored on reading for the later comparison to hold.
    QVCurveSetListSerializer::Element set{"curveset", {{"name", "Position"}}, "", {}};
    set.children.push_back({"channel", {{"ref", "./1/100/101"}}, "x & y", {}});
    scene.getCurveSetLists().setElements({set});
    scene.getCurveSetLists().setSelectedCurveSet(1);

    const std::string first = save(document);
    QVDocument& reread = read(first);
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty report.
    EXPECT_TRUE(reread.getLoadReport().empty()) << reread.getLoadReport().front().text.toUTF8();
    const std::string second = save(reread);
    // Footage items that never had media read back remembering the 100
    // frames at 30 a second that media of unknown length is given.
    EXPECT_EQ(second, std::regex_replace(first, std::regex("<missingDuration>0</missingDuration>"),
                                         "<missingDuration>3.3333333333333335</missingDuration>"));

    QVScene& copy = *reread.getScene();
    // The sound layer comes before the media layer although it was added after it: the writer puts
    // audio layers ahead of footage layers, and the copy has the order of the file.
    EXPECT_EQ(sftRootNames(copy), (std::vector<std::string>{"Project", "Layer", "Camera", "Light", "Sound", "Media"}));
    EXPECT_EQ(sftNamesOf(layer->getBehaviors()), (std::vector<std::string>{"Path A", "Path B", "Motion To Forces"}));
    auto* readLayer = dynamic_cast<QVLayer*>(copy.getNode(layer->getInstanceID()));
    ASSERT_NE(readLayer, nullptr);
    EXPECT_EQ(sftNamesOf(readLayer->getBehaviors()), sftNamesOf(layer->getBehaviors()));
    // Counts by class and not by name, so a second built-in behaviour would be noticed whatever it
    // is called.
    int builtIns = 0;
    for (QVBehavior* behavior : readLayer->getBehaviors())
        builtIns += dynamic_cast<QVMotionToForcesBehavior*>(behavior) != nullptr;
    EXPECT_EQ(builtIns, 1) << "the built-in behaviour is reused, never doubled";
    ASSERT_EQ(readLayer->getEffects().size(), 1u);
    EXPECT_EQ(readLayer->getEffects().front()->getName().toUTF8(), "Key");
    EXPECT_EQ(copy.getGuides().size(), 2u);
    EXPECT_EQ(copy.getRootChannel()->getTimeMarkers()->size(), 1u);
    // CMTimeCompare gives 0 for equal times, also when they are written in different timescales,
    // so this checks the moment and not the fields.
    EXPECT_EQ(CMTimeCompare(copy.getCurrentTime(), scene.getCurrentTime()), 0);
    EXPECT_EQ(CMTimeCompare(copy.getPlayRange().duration, scene.getPlayRange().duration), 0);
    EXPECT_TRUE(copy.testFlag(QVScene::kFlagGuidesLocked));
    EXPECT_EQ(copy.getActiveLayer(), readLayer);
    // Both sides are taken from the copy. The file holds an ID, and the reader has to turn it into
    // the copy's own camera.
    EXPECT_EQ(copy.getCurrentObject(), copy.getNode(camera->getInstanceID()));
    EXPECT_EQ(copy.getCurveSetLists().getElements(), scene.getCurveSetLists().getElements());
    EXPECT_EQ(copy.getCurveSetLists().getSelectedCurveSet(), 1u);
    EXPECT_EQ(copy.getNode(camera->getInstanceID())->getLinkedIDs(),
              std::vector<std::uint32_t>{light->getInstanceID()});
    EXPECT_TRUE(copy.has3DObjects(false));

    // The media members come back in order, each of its class, with the
    // channel values the holder's class rebuilt.
    auto* readFootage = dynamic_cast<QVFootageLayer*>(copy.getNode(footage->getInstanceID()));
    auto* readAudio = dynamic_cast<QVAudioLayer*>(copy.getNode(audio->getInstanceID()));
    ASSERT_TRUE(readFootage && readAudio);
    EXPECT_EQ(sftMemberNames(*readFootage), (std::vector<std::string>{"Clip A", "Clip B", "Holder"}));
    EXPECT_EQ(sftMemberNames(*readAudio), (std::vector<std::string>{"Track 1", "Track 2"}));
    EXPECT_NE(dynamic_cast<QVFootage*>(copy.getNode(clipA->getInstanceID())), nullptr);
    // For a member, being in the layer's list is not enough: its parent must be that layer, and
    // the scene must find it by its ID.
    for (QVSceneNode* track : readAudio->descendantList()) {
        EXPECT_NE(dynamic_cast<QVAudioTrack*>(track), nullptr);
        EXPECT_EQ(track->getParent(), readAudio);
        EXPECT_EQ(copy.getNode(track->getInstanceID()), track) << "registered with the scene";
    }
    auto* readHolder = dynamic_cast<SftChannelHolder*>(copy.getNode(holder->getInstanceID()));
    ASSERT_NE(readHolder, nullptr);
    EXPECT_EQ(readHolder->getParent(), readFootage);
    EXPECT_EQ(readHolder->channel<QVChanSceneNodeRef>(SftChannelHolder::kReference).getObjectID(),
              camera->getInstanceID());
    EXPECT_EQ(readHolder->channel<QVChanSceneNodeRefWithPicker>(SftChannelHolder::kPicker).getObjectID(),
              light->getInstanceID());
    auto& readWell = readHolder->channel<QVChannelImageWithOptions>(SftChannelHolder::kWell);
    EXPECT_EQ(readWell.getImage().getObjectID(), clipA->getInstanceID());
    EXPECT_EQ(readWell.getFrameChannel().getValueAsUint(kCMTimeZero), 12u);
    EXPECT_EQ(readWell.getHoldFrame().getValueAsInt(kCMTimeZero), 1);
    auto& readEnum = readHolder->channel<QVChannelStringEnum>(SftChannelHolder::kStringEnum);
    // The value 1 was stored, and the class rebuilt the names Red, Green and Blue, so the selected
    // one is "Green".
    EXPECT_EQ(readEnum.getSelectedSaveString(), "Green");
    auto& readList = readHolder->channel<QVChannelEnumWithList>(SftChannelHolder::kEnumWithList);
    // Here the names and tags themselves come from the file, since the constructor makes an empty
    // list.
    EXPECT_EQ(readList.getStrings(), KWString("Low;High"));
    EXPECT_EQ(readList.getTags(), (std::vector<std::int32_t>{0, 30}));
    EXPECT_EQ(readList.getValueAsInt(kCMTimeZero), 30);
}

TEST_F(QVSceneFileTest, MediaMembersReadAndWritten)
{
    // Number 1 makes a scene node and number 2 a behaviour. No row has the number 9, which one of
    // the cases uses as its unknown factory.
    const std::string head = sftFactoryLine(1, "QVCamera_Factory") + sftFactoryLine(2, "QVMotionPathBehavior_Factory");
    // The two lists are the member names expected in the footage and the audio layer. A null for
    // the reported text means that the load report must stay empty.
    struct Case {
        const char* what;
        std::string members;
        std::vector<std::string> footage;
        std::vector<std::string> audio;
        const char* reported;
    };
    const std::vector<Case> cases = {
        {"an audio track without a factory number", "<audio name=\"Sound\" id=\"20\"><audioTrack name=\"T\" id=\"21\"/></audio>\n",
         {}, {"T"}, nullptr},
        {"a member by factory number", "<footage name=\"Media\" id=\"30\"><scenenode name=\"Cam\" id=\"31\" factoryID=\"1\"/><clip name=\"C\" id=\"32\"/></footage>\n",
         {"Cam", "C"}, {}, nullptr},
        {"an unknown factory: skipped with its content",
         "<footage name=\"Media\" id=\"30\"><scenenode name=\"Ghost\" id=\"31\" factoryID=\"9\"><flags>4096</flags></scenenode><clip name=\"C\" id=\"32\"/></footage>\n",
         {"C"}, {}, "\"scenenode\" \"Ghost\" in \"Media\" skipped"},
        {"a factory that makes no scene node",
         "<audio name=\"Sound\" id=\"20\"><scenenode name=\"Path\" id=\"21\" factoryID=\"2\"/></audio>\n", {}, {},
         "\"Path\" in \"Sound\" skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument& document = read(sftProject(c.members, head));
        QVScene& scene = *document.getScene();
        // Checks the layers the file really has. A case with an audio layer alone leaves its
        // footage list unused, and the other way round.
        for (QVSceneNode* root : scene.getRootNodes()) {
            if (auto* footage = dynamic_cast<QVFootageLayer*>(root)) {
                EXPECT_EQ(sftMemberNames(*footage), c.footage);
                // The skipped "Ghost" holds the flags 4096. If the reader passed over its start
                // tag but went on into its content, those flags would land on the media layer
                // around it.
                EXPECT_EQ(footage->getFlags() & 4096u, 0u) << "a skipped member's content stays out of its layer";
            }
            if (auto* audio = dynamic_cast<QVAudioLayer*>(root)) {
                EXPECT_EQ(sftMemberNames(*audio), c.audio);
            }
        }
        if (c.reported)
            EXPECT_TRUE(sftReportHas(document, c.reported));
        else
            EXPECT_TRUE(document.getLoadReport().empty()) << document.getLoadReport().front().text.toUTF8();
    }
}

// The scene says it is loading exactly while it is read: its nodes see it
// so, and it is over when the reading is.
TEST_F(QVSceneFileTest, TheSceneIsLoadingExactlyWhileItIsRead)
{
    // Here the document is declared last and so goes first, then the registration, then the
    // factory.
    SftReadWitnessFactory witnessFactory;
    ScopedFactory registered(*this, witnessFactory);
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    EXPECT_FALSE(scene.isLoading());
    scene.addRootNodeBefore(witnessFactory.createNode(KWString("Witness"), 0), nullptr);
    const std::string text = save(document);
    // Saving leaves no scene marked as being read.
    EXPECT_EQ(QVScene::getSceneBeingRead(), nullptr);

    QVDocument& back = read(text);
    SftReadWitness* witness = nullptr;
    // The node in the first document was made by hand and saw no reading. The one to ask is the
    // node the reader made, found by its class.
    for (QVSceneNode* node : back.getScene()->getRootNodes())
        if (auto* w = dynamic_cast<SftReadWitness*>(node))
            witness = w;
    ASSERT_NE(witness, nullptr) << text;
    // Compares pointers: the scene that was being read is the very one the document holds
    // afterwards.
    EXPECT_EQ(witness->sceneBeingRead, back.getScene());
    EXPECT_TRUE(witness->loadingWhileRead);
    // The state must be over once read() returns, or the finished scene would go on being treated
    // as one that is still loading.
    EXPECT_FALSE(back.getScene()->isLoading());
    EXPECT_EQ(QVScene::getSceneBeingRead(), nullptr);
}

// The publish settings are written whatever they hold, right after the
// export settings when those are written.
TEST_F(QVSceneFileTest, ThePublishSettingsFollowTheExportSettings)
{
    // The first pass leaves the export settings at their defaults, the second changes them. The
    // publish settings must be there in both.
    for (const bool ownExportSettings : {false, true}) {
        SCOPED_TRACE(ownExportSettings ? "export settings of its own" : "default export settings");
        QVDocument document(false);
        QVScene& scene = *document.getScene();
        if (ownExportSettings) {
            QVExportSettings settings;
            scene.getExportSettings(settings);
            // Picks a value that differs from the present one in any case: 2 becomes 3, and
            // everything else becomes 2. Settings equal to the defaults are not written, and the
            // second pass needs them in the file.
            settings.setRenderQuality(settings.getRenderQuality() == 2 ? 3 : 2);
            scene.setExportSettings(&settings);
        }
        const std::string text = save(document);
        const std::size_t publish = text.find("<publishSettings");
        ASSERT_NE(publish, std::string::npos) << text;
        const std::size_t exportAt = text.find("<exportSettings");
        // With default settings there is no export element to compare with, so the pass ends after
        // checking its absence.
        if (!ownExportSettings) {
            EXPECT_EQ(exportAt, std::string::npos);
            continue;
        }
        ASSERT_NE(exportAt, std::string::npos) << text;
        const std::size_t exportEnd = text.find("</exportSettings>", exportAt);
        ASSERT_NE(exportEnd, std::string::npos);
        // exportEnd is the position of the end tag's own opening bracket. Searching from one
        // further on gives the next tag in the file, which must be the publish settings.
        const std::size_t next = text.find('<', exportEnd + 1);
        EXPECT_EQ(next, publish) << "nothing between the two";
    }
}

TEST_F(QVSceneFileTest, MembersMarkedNotSaved)
{
    // Marks the first of three members in a footage layer and in an audio layer with the same
    // flag, then compares what each kind of layer writes.
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    auto* footage = make<QVFootageLayer>("QVFootageLayer_Factory", "Media");
    auto* audio = make<QVAudioLayer>("QVAudioLayer_Factory", "Sound");
    scene.addRootNodeBefore(footage, nullptr);
    scene.addRootNodeBefore(audio, nullptr);
    for (const char* name : {"Clip 1", "Clip 2", "Clip 3"})
        footage->addDescendantBefore(make("QVFootage_Factory", name), nullptr);
    for (const char* name : {"Track 1", "Track 2", "Track 3"})
        audio->addDescendantBefore(make("QVAudioTrack_Factory", name), nullptr);
    // The flag sits on the root channel of the member, not among the node's own flags.
    footage->descendantList().front()->getRootChannel()->setFlag(kQVChannelFlagNotSaved);
    audio->descendantList().front()->getRootChannel()->setFlag(kQVChannelFlagNotSaved);

    ::testing::internal::CaptureStderr();
    const std::string text = save(document);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // A footage item marked so is reported and written all the same; an
    // audio track marked so is left out.
    EXPECT_NE(said.find("\nBOGUS: Footage marked as don't save for 'Clip 1'\n\n"), std::string::npos) << said;
    // The audio track is left out without a word, while the footage item causes a message.
    EXPECT_EQ(said.find("Track 1"), std::string::npos);
    QVDocument& reread = read(text);
    QVScene& copy = *reread.getScene();
    // The original and the copy share instance IDs, so the layers of the first document lead to
    // their counterparts in the second.
    EXPECT_EQ(sftMemberNames(*copy.getNode(footage->getInstanceID())),
              (std::vector<std::string>{"Clip 1", "Clip 2", "Clip 3"}));
    EXPECT_EQ(sftMemberNames(*copy.getNode(audio->getInstanceID())), (std::vector<std::string>{"Track 2", "Track 3"}));
    // The members come before the layer's own body.
    EXPECT_LT(text.find("<clip name=\"Clip 3\""), text.find("\n\t\t\t<flags>", text.find("<footage name=\"Media\"")));
}

TEST_F(QVSceneFileTest, RootNodesAreWrittenInThreePassesWithBlankLines)
{
    // Audio and footage layers are mixed with another layer on purpose: the order in the file
    // comes from the kind of node first and from the scene's order within each kind. The layer is
    // therefore written first, both audio layers next and the footage layer last.
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    // Appended in this order: footage, audio, a layer, audio.
    scene.addRootNodeBefore(make("QVFootageLayer_Factory", "Media"), nullptr);
    scene.addRootNodeBefore(make("QVAudioLayer_Factory", "Sound 1"), nullptr);
    scene.addRootNodeBefore(make("QVLayer_Factory", "Layer"), nullptr);
    scene.addRootNodeBefore(make("QVAudioLayer_Factory", "Sound 2"), nullptr);
    auto* hidden = make("QVLayer_Factory", "Not saved");
    scene.addRootNodeBefore(hidden, nullptr);
    // A root node marked this way is missing from the file altogether, as the search for its name
    // shows below.
    hidden->getRootChannel()->setFlag(kQVChannelFlagNotSaved);

    const std::string text = save(document);
    const auto at = [&](const char* what) { return text.find(what); };
    EXPECT_LT(at("<layer name=\"Layer\""), at("<audio name=\"Sound 1\""));
    EXPECT_LT(at("<audio name=\"Sound 1\""), at("<audio name=\"Sound 2\""));
    EXPECT_LT(at("<audio name=\"Sound 2\""), at("<footage name=\"Media\""));
    EXPECT_EQ(at("Not saved"), std::string::npos);
    // Finds the line break just before the element's line. If the character ahead of it is a line
    // break too, the line between them is empty, without even an indent, and that is what the
    // substring of two characters checks.
    const std::size_t audioLine = text.rfind('\n', at("<audio name=\"Sound 1\""));
    const std::size_t footageLine = text.rfind('\n', at("<footage name=\"Media\""));
    EXPECT_EQ(text.substr(audioLine - 1, 2), "\n\n") << "a blank line before the audio layers";
    EXPECT_EQ(text.substr(footageLine - 1, 2), "\n\n") << "a blank line before the footage layers";
}

// --- The reader's cases ------------------------------------------------------------------------------------

TEST_F(QVSceneFileTest, FramesOfOldFilesBecomeTimes)
{
    // A version 4.0 file gives the position as a frame count, which needs the frame rate to become
    // a time, so the settings are placed ahead of it in the file.
    const std::string settings = "<sceneSettings><frameRate>30</frameRate></sceneSettings>\n";
    QVDocument& old = read(sftProject(settings + "<currentFrame>12</currentFrame>\n", "", "4.0"));
    // Frame 12 at 30 frames a second is 0.4 seconds, and 0.4 * 153600 = 61440. Value and timescale
    // are checked separately here because the exact form counts, not just the moment.
    EXPECT_EQ(old.getScene()->getCurrentTime().value, 61440);
    EXPECT_EQ(old.getScene()->getCurrentTime().timescale, 153600);

    QVDocument& ranged = read(sftProject("<sceneSettings><frameRate>25</frameRate></sceneSettings>\n"
                                      "<timeRange offset=\"0\" duration=\"300\"/>\n",
                                      "", "4.0"));
    const KWTimeRange& range = ranged.getScene()->getTimeRange();
    // 300 frames at 25 a second are 12 seconds, or 300 * 6144 = 1843200 units.
    EXPECT_EQ(CMTimeCompare(range.duration, CMTimeMake(300 * 6144, 153600)), 0);
    // With no play range in the file, the play range takes the converted time range as well.
    EXPECT_EQ(CMTimeCompare(ranged.getScene()->getPlayRange().duration, range.duration), 0);

    // Counts that give no time leave the time as it was.
    for (const char* count : {"nan", "inf", "-inf", "1e300", "twelve"}) {
        // Covers what a number reader may let through or reject: not a number, both infinities, a
        // finite count far too large for a time, and plain text. The time stays at zero in all
        // five cases.
        QVDocument& bad = read(sftProject(settings + "<currentFrame>" + count + "</currentFrame>\n", "", "4.0"));
        EXPECT_EQ(CMTimeCompare(bad.getScene()->getCurrentTime(), kCMTimeZero), 0) << count;
    }
}

TEST_F(QVSceneFileTest, ATimeRangeAloneIsAlsoThePlayRange)
{
    // The four numbers are the fields of a CMTime: value, timescale, flags and epoch. "300 600 1
    // 0" is 300 / 600, half a second, with the flag that marks it as valid.
    const std::string range = "<timeRange offset=\"0 600 1 0\" duration=\"300 600 1 0\"/>\n";
    QVDocument& alone = read(sftProject(range));
    EXPECT_EQ(CMTimeCompare(alone.getScene()->getPlayRange().duration, CMTimeMake(300, 600)), 0);
    QVDocument& both = read(sftProject(range + "<playRange offset=\"0 600 1 0\" duration=\"60 600 1 0\"/>\n"));
    // The play range of its own, 60 / 600 or a tenth of a second, wins over the copy of the time
    // range, and the time range is left as it was.
    EXPECT_EQ(CMTimeCompare(both.getScene()->getPlayRange().duration, CMTimeMake(60, 600)), 0);
    EXPECT_EQ(CMTimeCompare(both.getScene()->getTimeRange().duration, CMTimeMake(300, 600)), 0);
}

TEST_F(QVSceneFileTest, ASecondObjectWithATakenIDIsRenumbered)
{
    // The first two layers share the ID 7. The third one, with the high ID 40000, comes after the
    // clash, so a new ID picked from the numbers seen up to that point could still collide with a
    // later object.
    QVDocument& document =
        read(sftProject("<layer name=\"First\" id=\"7\"><flags>0</flags></layer>\n"
                     "<layer name=\"Second\" id=\"7\"><flags>0</flags></layer>\n"
                     "<layer name=\"Third\" id=\"40000\"><flags>0</flags></layer>\n"));
    QVScene& scene = *document.getScene();
    // The object read first keeps its ID; the later one is changed.
    EXPECT_EQ(scene.getNode(7)->getName().toUTF8(), "First");
    ASSERT_EQ(scene.getRepairedIDs().size(), 1u);
    const QVScene::RepairedID& repaired = scene.getRepairedIDs().front();
    EXPECT_EQ(repaired.oldID, 7u);
    EXPECT_GT(repaired.newID, 40000u) << "above every ID in the file";
    EXPECT_EQ(repaired.name.toUTF8(), "Second");
    ASSERT_NE(scene.getNode(repaired.newID), nullptr);
    EXPECT_EQ(scene.getNode(repaired.newID)->getName().toUTF8(), "Second");
    // The repair leaves no duplicates behind, and the load report names the old ID so that a user
    // can learn of the change.
    EXPECT_TRUE(scene.getDuplicateIDObjects().empty());
    EXPECT_TRUE(sftReportHas(document, "had the ID 7"));

    // The description tells the same.
    const QVSceneDescription description = QVSceneDescription::describe(scene, false);
    ASSERT_EQ(description.repairedIDs.size(), 1u);
    EXPECT_EQ(description.repairedIDs.front().newID, repaired.newID);
    // The project node is at index 0, followed by the three layers in file order, so index 2 is
    // the renumbered "Second".
    ASSERT_EQ(description.roots.size(), 4u);
    EXPECT_EQ(description.roots[2].id, repaired.newID);
    EXPECT_EQ(description.roots[2].className, "QVLayer");
    // The description keeps the built-in behaviour in a list of its own, so the list of behaviours
    // is empty for a layer that nobody added one to.
    EXPECT_TRUE(description.roots[2].behaviors.empty()) << "no behaviour a user added";
    EXPECT_EQ(description.roots[2].builtInBehaviors, std::vector<std::string>{"Motion To Forces"});
    const auto mapped = [&](std::uint32_t id) {
        return std::any_of(description.nodeMap.begin(), description.nodeMap.end(),
                           [id](const QVSceneDescription::MapEntry& entry) { return entry.id == id; });
    };
    EXPECT_TRUE(mapped(7));
    EXPECT_TRUE(mapped(repaired.newID));
    EXPECT_TRUE(description.roots[1].channels.empty()) << "channels only when asked for";
    EXPECT_FALSE(QVSceneDescription::describe(scene, true).roots[1].channels.empty());
}

TEST_F(QVSceneFileTest, TheProjectNodeIsFirstAndOne)
{
    // The file has no project node, so the scene supplies one and puts it before the layer.
    QVDocument& without = read(sftProject("<layer name=\"Layer\" id=\"20001\"/>\n"));
    ASSERT_EQ(without.getScene()->getRootNodes().size(), 2u);
    EXPECT_NE(dynamic_cast<QVProjectNode*>(without.getScene()->getRootNodes().front()), nullptr);

    const std::string head = sftFactoryLine(1, "QVProjectNode_Factory");
    // Here the file has two project nodes, both after a layer. The first replaces the scene's own
    // and moves to the front; the second is dropped and reported. The result has two root nodes,
    // not four.
    QVDocument& late = read(sftProject("<layer name=\"Layer\" id=\"20001\"/>\n"
                                    "<scenenode name=\"Mine\" id=\"20002\" factoryID=\"1\"/>\n"
                                    "<scenenode name=\"Again\" id=\"20003\" factoryID=\"1\"/>\n",
                                    head));
    EXPECT_EQ(sftRootNames(*late.getScene()), (std::vector<std::string>{"Mine", "Layer"}));
    EXPECT_TRUE(sftReportHas(late, "second project node"));
}

TEST_F(QVSceneFileTest, TheElementNameFollowsTheClass)
{
    // Writes single nodes into a bare XML stream, without a document around them, to see which
    // element name and attributes each class chooses.
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    auto* element = make<QVElement>("QVImageElement_Factory", "Image");
    scene.addRootNode(make("QVLayer_Factory", "Holder"));
    // The holder layer was added last, so back() is that layer. The cast is needed because the
    // list holds plain scene nodes, while members are added through QVGroup.
    dynamic_cast<QVGroup*>(scene.getRootNodes().back())->addDescendantAfter(element, nullptr);
    auto* mask = make("QVImageMask_Factory", "Mask");
    element->addMaskAfter(mask, nullptr);
    auto* camera = make("QVCamera_Factory", "Camera");
    scene.addRootNode(camera);
    auto* light = make("QVLight_Factory", "Light");
    scene.addRootNode(light);
    // Sets one bit above the low sixteen, 0x10000, together with 9. The checks at the end expect 9
    // in the file and the full 0x10009 still in the node, so leaving the high bit out must not
    // change the node itself.
    light->setFlags(0x10009);

    struct Case {
        QVSceneNode* node;
        const char* start;
        bool factoryID;
        bool version;
    };
    // A mask has an element name of its own and carries a factory number but no version. A camera
    // is a general scene node and carries both.
    const Case cases[] = {{mask, "<mask ", true, false}, {camera, "<scenenode ", true, true}};
    for (const Case& c : cases) {
        std::ostringstream out;
        {
            // The inner block ends the stream before the text is taken from the string stream, so
            // nothing can still be waiting to be written.
            KWXMLWriteStream stream(out, 5, 10);
            // writeHeader() opens the element and leaves it open, writeBody() fills it, and the
            // caller closes it with endElement(). The calls have to come in this order.
            c.node->writeHeader(stream, false);
            c.node->writeBody(stream, false, true, true);
            stream.endElement();
            stream.close();
        }
        const std::string text = out.str();
        EXPECT_NE(text.find(c.start), std::string::npos) << text;
        EXPECT_EQ(text.find("factoryID=") != std::string::npos, c.factoryID) << text;
        EXPECT_EQ(text.find(" version=\"5\"") != std::string::npos, c.version) << text;
    }
    std::ostringstream out;
    {
        KWXMLWriteStream stream(out, 5, 10);
        light->writeHeader(stream, false);
        light->writeBody(stream, false, true, true);
        stream.endElement();
        stream.close();
    }
    EXPECT_NE(out.str().find("<flags>9</flags>"), std::string::npos) << out.str();
    EXPECT_EQ(light->getFlags(), 0x10009u);
    EXPECT_NE(out.str().find("<aspectRatio>"), std::string::npos);
    // No threshold was set on the light, and in that case the element is left out.
    EXPECT_EQ(out.str().find("ignoreBehaviorsBeforeID"), std::string::npos);
    // The transform node writes its own element before the part it shares with other nodes.
    EXPECT_LT(out.str().find("<aspectRatio>"), out.str().find("<flags>"));
}

TEST_F(QVSceneFileTest, HashStreamsNeverHoldFactoryNumbers)
{
    // A stream that calls itself a hash stream and keeps just the codes of the attributes written
    // to it. A factory number is a row in one file's table, so the same node could have another
    // number in another file and a hash containing it would change with it.
    struct Recorder : KWSerializerWriteStream {
        std::vector<std::uint32_t> attributes;
        void startElement(std::uint32_t) override {}
        void endElement() override {}
        void writeBlankLine() override {}
        void close() override {}
        bool isHashStream() const override { return true; }
        void writeValueText(std::string_view) override {}
        void writeAttributeText(std::uint32_t code, std::string_view) override { attributes.push_back(code); }
    } recorder;
    auto* camera = make("QVCamera_Factory", "Camera");
    camera->writeHeader(recorder, false);
    camera->writeBody(recorder, false, true, true);
    EXPECT_EQ(std::count(recorder.attributes.begin(), recorder.attributes.end(), 113u), 0);
    EXPECT_EQ(std::count(recorder.attributes.begin(), recorder.attributes.end(), 116u), 1) << "the version";
    // The camera never joined a scene, so the test has to delete it.
    delete camera;
}

TEST_F(QVSceneFileTest, BehavioursReadKeepTheirOrder)
{
    const std::string head = sftFactoryLine(1, "QVMotionPathBehavior_Factory") +
                             sftFactoryLine(2, "QVMotionToForcesBehavior_Factory");
    // Makes three behaviours with the IDs first + 1 to first + 3: 30001 to 30003 for the layer and
    // 30011 to 30013 for the audio layer. All of them use factory number 1.
    const auto behaviors = [](int first) {
        std::string text;
        for (int i = 1; i <= 3; ++i)
            text += "<behavior name=\"B" + std::to_string(i) + "\" id=\"" + std::to_string(first + i) +
                    "\" factoryID=\"1\"/>\n";
        return text;
    };
    // A transform node keeps its built-in behaviour last; a node that held
    // none appends what it reads.
    QVDocument& document =
        read(sftProject("<layer name=\"Layer\" id=\"20001\">\n" + behaviors(30000) +
                         "<behavior name=\"Forces\" id=\"4294960000\" factoryID=\"2\"/>\n</layer>\n"
                         "<audio name=\"Sound\" id=\"20002\">\n" +
                         behaviors(30010) + "</audio>\n",
                     head));
    QVScene& scene = *document.getScene();
    // "Forces" is the name given in the file. The layer's built-in behaviour takes over the stored
    // name and ID, and no second one is added.
    EXPECT_EQ(sftNamesOf(scene.getNode(20001)->getBehaviors()), (std::vector<std::string>{"B1", "B2", "B3", "Forces"}));
    // The ID is above 2147483647, so it is kept whole only if it is read as an unsigned 32-bit
    // number.
    EXPECT_EQ(scene.getNode(20001)->getBehaviors().back()->getInstanceID(), 4294960000u);
    EXPECT_EQ(sftNamesOf(scene.getNode(20002)->getBehaviors()), (std::vector<std::string>{"B1", "B2", "B3"}));
    for (const QVLoadProblem& problem : document.getLoadReport())
        ADD_FAILURE() << problem.text.toUTF8();

    // Files of ours held the built-in behaviour; it is adopted, and the next
    // save leaves it out again.
    const std::string saved = save(document);
    EXPECT_EQ(saved.find("name=\"Forces\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find(sftClassOf("QVMotionToForcesBehavior_Factory").getUTF8String()), std::string::npos)
        << "its factory is not listed";
    QVDocument& again = read(saved);
    const QVBehaviorList& reread = again.getScene()->getNode(20001)->getBehaviors();
    ASSERT_EQ(reread.size(), 4u);
    // The name "Forces" is gone: the saved file does not mention the built-in behaviour, so the
    // layer read from it has a fresh one under its usual name.
    EXPECT_EQ(sftNamesOf(reread), (std::vector<std::string>{"B1", "B2", "B3", "Motion To Forces"}));
    EXPECT_NE(dynamic_cast<QVMotionToForcesBehavior*>(reread.back()), nullptr);
}

TEST_F(QVSceneFileTest, TheBuiltInBehaviourIsNeitherWrittenNorMarked)
{
    QVDocument document(false);
    auto* layer = make<QVLayer>("QVLayer_Factory", "Layer");
    document.getScene()->addRootNodeBefore(layer, nullptr);
    ASSERT_EQ(layer->getBehaviors().size(), 1u);
    QVBehavior* builtIn = layer->getBehaviors().front();
    ASSERT_NE(dynamic_cast<QVMotionToForcesBehavior*>(builtIn), nullptr);
    // Masks out the two flags and compares with both, so one of them alone is not enough. The
    // behaviour is kept out of sight and out of the file.
    EXPECT_EQ(builtIn->getRootChannel()->getFlags() & (kQVChannelFlagHidden | kQVChannelFlagNotSaved),
              kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    QVBehavior* path = _app.createBehavior(sftClassOf("QVMotionPathBehavior_Factory"), KWString("Path"), 0);
    ASSERT_NE(path, nullptr);
    layer->insertBehaviorBefore(path, builtIn);

    const std::string saved = save(document);
    std::size_t elements = 0;
    // Counts the start tags. The space at the end of the search text keeps longer element names
    // out, and starting one further on each time makes the loop move past the last match.
    for (std::size_t at = saved.find("<behavior "); at != std::string::npos; at = saved.find("<behavior ", at + 1))
        ++elements;
    EXPECT_EQ(elements, 1u) << saved;
    EXPECT_NE(saved.find("<behavior name=\"Path\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Motion To Forces"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(sftClassOf("QVMotionToForcesBehavior_Factory").getUTF8String()), std::string::npos)
        << "its factory is not listed";

    // The built-in behaviour is back after reading, made by the layer itself, and again stands
    // after the one from the file.
    QVDocument& reread = read(saved);
    EXPECT_TRUE(reread.getLoadReport().empty()) << reread.getLoadReport().front().text.toUTF8();
    EXPECT_EQ(sftNamesOf(reread.getScene()->getNode(layer->getInstanceID())->getBehaviors()),
              (std::vector<std::string>{"Path", "Motion To Forces"}));
}

namespace {

/// The object IDs of the layers and behaviours an XML text holds, in file
/// order (the project node the reader adds is a "scenenode" and left out).
std::vector<std::uint32_t> sftStoredIDs(const std::string& xml)
{
    // The word boundary makes id a whole attribute name, so a longer name ending in those letters
    // does not match, and the search cannot leave the tag because it stops at its closing bracket.
    // Numbers below 20000 are dropped from the result.
    std::vector<std::uint32_t> ids;
    const std::regex element("<(?:layer|behavior) [^>]*\\bid=\"([0-9]+)\"");
    for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it)
        if (const auto id = static_cast<std::uint32_t>(std::stoul((*it)[1].str())); id >= 20000)
            ids.push_back(id);
    return ids;
}

} // namespace

TEST_F(QVSceneFileTest, AFileThatHoldsTheBuiltInBehaviourKeepsEveryIDItStores)
{
    // Older files wrote the built-in behaviour with an ID of its own range
    // or, for a node copied from a prototype, with an ordinary one. Reading
    // gives every object the ID the file stores; the next save leaves the
    // built-in behaviour out and nothing else is renumbered.
    struct Case {
        const char* what;
        std::uint32_t builtInID;
    };
    // The second layer uses the number just below, so the pairs are 4294960000 with 4294959999,
    // and 20005 with 20004. The latter lie among the IDs of the other objects, where a newly made
    // object could most easily collide with them.
    const Case cases[] = {{"built-in range", 4294960000u}, {"ordinary ID", 20005u}};
    const std::string head = sftFactoryLine(1, "QVMotionPathBehavior_Factory") +
                             sftFactoryLine(2, "QVMotionToForcesBehavior_Factory");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = sftProject(
            "<layer name=\"First\" id=\"20001\">\n<behavior name=\"Path\" id=\"20003\" factoryID=\"1\"/>\n"
            "<behavior name=\"Motion To Forces\" id=\"" +
                std::to_string(c.builtInID) +
                "\" factoryID=\"2\"/>\n</layer>\n"
                "<layer name=\"Second\" id=\"20010\">\n<behavior name=\"Motion To Forces\" id=\"" +
                std::to_string(c.builtInID - 1) + "\" factoryID=\"2\"/>\n</layer>\n",
            head);
        QVDocument& document = read(file);
        QVScene& scene = *document.getScene();
        ASSERT_NE(scene.getNode(20001), nullptr);
        ASSERT_NE(scene.getNode(20010), nullptr);
        EXPECT_EQ(scene.getNode(20001)->getBehaviors().front()->getInstanceID(), 20003u);
        EXPECT_EQ(scene.getNode(20001)->getBehaviors().back()->getInstanceID(), c.builtInID) << "adopted";
        EXPECT_EQ(scene.getNode(20010)->getBehaviors().back()->getInstanceID(), c.builtInID - 1) << "adopted";

        // A node made after the reading takes an ID that no object read holds.
        auto* added = make<QVLayer>("QVLayer_Factory", "Added");
        scene.addRootNodeBefore(added, nullptr);
        const std::uint32_t addedID = added->getInstanceID();
        // Covers the two layers, the path behaviour and both built-in behaviours. The last two
        // matter although they will not be written, because they hold their IDs in the scene.
        for (const std::uint32_t held : {20001u, 20003u, 20010u, c.builtInID, c.builtInID - 1})
            EXPECT_NE(addedID, held);
        // The new layer brings a built-in behaviour too, and its ID has to be free as well.
        EXPECT_NE(added->getBehaviors().back()->getInstanceID(), c.builtInID);
        EXPECT_NE(added->getBehaviors().back()->getInstanceID(), c.builtInID - 1);

        const std::string saved = save(document);
        // In file order these are the first layer, its path behaviour, the second layer and the
        // added one. Neither of the built-in IDs appears.
        EXPECT_EQ(sftStoredIDs(saved), (std::vector<std::uint32_t>{20001u, 20003u, 20010u, addedID})) << saved;
        QVDocument& again = read(saved);
        EXPECT_EQ(sftStoredIDs(save(again)), sftStoredIDs(saved)) << "a second round keeps them too";
        for (const QVLoadProblem& problem : again.getLoadReport())
            ADD_FAILURE() << problem.text.toUTF8();
    }
}

TEST_F(QVSceneFileTest, GuidesReadAndWritten)
{
    // Six guides go in and five come out, because the two vertical ones at 20 are equal and the
    // set keeps one. Vertical guides come first in the set, and within each direction they are
    // sorted by location.
    QVDocument& document = read(sftProject("<guideset>\n"
                                         "<guide><location>50</location><vertical>0</vertical></guide>\n"
                                         "<guide><location>-100</location><vertical>1</vertical></guide>\n"
                                         "<guide><location>20</location><vertical>1</vertical></guide>\n"
                                         "<guide><location>20</location><vertical>1</vertical></guide>\n"
                                         "<guide><vertical>1</vertical></guide>\n"
                                         "<guide><location>7</location></guide>\n"
                                         "</guideset>\n"));
    std::vector<std::pair<bool, float>> guides;
    for (const QVGuide& guide : document.getScene()->getGuides())
        guides.emplace_back(guide.vertical, guide.location);
    // Each guide starts at location 0, horizontal: the ones missing a child
    // do not take the previous guide's value.
    EXPECT_EQ(guides, (std::vector<std::pair<bool, float>>{{true, -100}, {true, 0}, {true, 20}, {false, 7}, {false, 50}}));
    // The horizontal guide at 50 was first in the input and is written after the vertical ones, so
    // the file follows the order of the set.
    const std::string text = save(document);
    EXPECT_LT(text.find("<location>-100</location>"), text.find("<location>20</location>"));
    EXPECT_LT(text.find("<location>20</location>"), text.find("<location>50</location>"));

    QVDocument empty(false);
    // A scene without guides still writes the element, empty.
    const std::string none = save(empty);
    EXPECT_NE(none.find("<guideset/>"), std::string::npos) << none;
}

// --- Damaged and hostile input ---------------------------------------------------------------------------

TEST_F(QVSceneFileTest, MalformedInputGivesDefaultsOrAClearError)
{
    // Row 1 makes cameras, row 2 makes behaviours, row 3 has a class ID that no factory is
    // registered for, and row 4 is the factory that makes nothing. A case picks its kind of damage
    // by the number it refers to.
    const std::string head = sftFactoryLine(1, "QVCamera_Factory") + sftFactoryLine(2, "QVMotionPathBehavior_Factory") +
                             "<factory id=\"3\" uuid=\"01234567-89AB-CDEF-0123-456789ABCDEF\"/>\n" +
                             "<factory id=\"4\" uuid=\"" + SftBarrenBehaviorFactory::kClassID.getUTF8String() +
                             "\"/>\n";
    SftBarrenBehaviorFactory barren;
    ScopedFactory registered(*this, barren);
    // A case says whether the reading should succeed, the line of the error if it should not, and
    // what the document must look like afterwards. The line is 0 and not checked for cases that
    // succeed.
    struct Case {
        const char* what;
        std::string xml;
        bool reads;
        std::uint64_t errorLine;
        std::function<void(QVDocument&)> check;
    };
    const std::vector<Case> cases = {
        {"a layer without attributes", sftProject("<layer/>\n"), true, 0,
         [](QVDocument& d) {
             ASSERT_EQ(d.getScene()->getRootNodes().size(), 2u);
             // The layer had no ID in the file, so it must have been given one.
             EXPECT_NE(d.getScene()->getRootNodes().back()->getInstanceID(), 0u);
         }},
        {"a scene node without a factory", sftProject("<scenenode name=\"X\" id=\"20001\"/>\n", head), true, 0,
         [](QVDocument& d) {
             // One root node is left, the project node, and the skipped element is on record.
             EXPECT_EQ(d.getScene()->getRootNodes().size(), 1u);
             EXPECT_EQ(d.getScene()->getSkippedElements().size(), 1u);
         }},
        {"an unknown factory",
         sftProject("<scenenode name=\"X\" id=\"20001\" factoryID=\"3\"><flags>1</flags></scenenode>\n", head), true, 0,
         [](QVDocument& d) {
             EXPECT_EQ(d.getScene()->getRootNodes().size(), 1u);
             EXPECT_TRUE(sftReportHas(d, "not a known scene-node factory"));
         }},
        {"a factory that makes no node", sftProject("<scenenode name=\"X\" id=\"20001\" factoryID=\"2\"/>\n", head),
         true, 0, [](QVDocument& d) { EXPECT_EQ(d.getScene()->getRootNodes().size(), 1u); }},
        {"a current object that is a behaviour, an active layer that is a camera",
         sftProject("<scenenode name=\"Camera\" id=\"20001\" factoryID=\"1\">\n"
                 "<behavior name=\"Path\" id=\"20002\" factoryID=\"2\"/></scenenode>\n"
                 "<currentObject>20002</currentObject><activeLayer>20001</activeLayer>\n",
                 head),
         true, 0,
         [](QVDocument& d) {
             // Both IDs exist in the file but belong to the wrong kind of object. They are dropped
             // to null, while the behaviour itself remains and can be found by its ID.
             EXPECT_EQ(d.getScene()->getCurrentObject(), nullptr);
             EXPECT_EQ(d.getScene()->getActiveLayer(), nullptr);
             EXPECT_NE(d.getScene()->getObject(20002), nullptr);
         }},
        {"a frame rate that is not a number",
         sftProject("<sceneSettings><frameRate>nan</frameRate></sceneSettings>\n<currentFrame>12</currentFrame>\n", "",
                 "4.0"),
         true, 0,
         [](QVDocument& d) {
             // Falls back to 256 / 7680, which is a thirtieth of a second. Frame 12 then converts
             // with that fallback to 12 * 256 / 7680 = 0.4 seconds.
             EXPECT_EQ(CMTimeCompare(d.getScene()->getFrameDuration(), CMTimeMake(256, 7680)), 0);
             EXPECT_EQ(CMTimeCompare(d.getScene()->getCurrentTime(), CMTimeMake(12 * 256, 7680)), 0);
         }},
        {"a behaviour whose factory is unknown keeps a stand-in and drops its settings",
         sftProject("<layer name=\"L\" id=\"20001\"><behavior name=\"Gone\" id=\"20002\" factoryID=\"3\">"
                 "<parameter name=\"Clobbered\" id=\"1\" flags=\"0\"/></behavior></layer>\n",
                 head),
         true, 0,
         [](QVDocument& d) {
             QVSceneNode* layer = d.getScene()->getNode(20001);
             ASSERT_NE(layer, nullptr);
             ASSERT_NE(layer->getBehavior(20002), nullptr);
             // The placeholder shows the missing behaviour's name under a prefix.
             EXPECT_EQ(layer->getBehavior(20002)->getName().toUTF8(), "Missing: Gone");
             // The dropped parameter has the ID 1 and no flags. Read as the layer's own content,
             // it would rename the layer's properties folder and take its folder flag away; both
             // are checked.
             EXPECT_NE(layer->getPropertiesFolder().getName().toUTF8(), "Clobbered");
             EXPECT_TRUE(layer->getPropertiesFolder().testFlag(kQVChannelFlagFolder));
             EXPECT_TRUE(sftReportHas(d, "Gone"));
         }},
        {"an effect whose factory is no effect factory",
         sftProject("<layer name=\"L\" id=\"20001\"><filter name=\"Gone\" id=\"20002\" factoryID=\"2\">"
                 "<parameter name=\"Clobbered\" id=\"2\" flags=\"0\"/></filter></layer>\n",
                 head),
         true, 0,
         [](QVDocument& d) {
             QVSceneNode* layer = d.getScene()->getNode(20001);
             ASSERT_NE(layer, nullptr);
             // Number 2 is a real factory, but for behaviours. Unlike a missing behaviour, an
             // effect leaves no placeholder in the layer.
             EXPECT_TRUE(layer->getEffects().empty());
             EXPECT_NE(layer->getObjectFolder().getName().toUTF8(), "Clobbered");
             EXPECT_TRUE(sftReportHas(d, "Gone"));
         }},
        {"a behaviour whose factory makes nothing",
         sftProject("<layer name=\"L\" id=\"20001\"><behavior name=\"Barren\" id=\"20002\" factoryID=\"4\">"
                    "<flags>4096</flags></behavior></layer>\n",
                    head),
         true, 0,
         [](QVDocument& d) {
             QVSceneNode* layer = d.getScene()->getNode(20001);
             ASSERT_NE(layer, nullptr);
             // There is no placeholder here either: one is kept when the factory is unknown, but
             // not when a known factory returns null.
             EXPECT_EQ(layer->getBehavior(20002), nullptr);
             EXPECT_EQ(layer->getFlags(), 0u) << "the behaviour's content did not reach the layer";
             EXPECT_TRUE(sftReportHas(d, "Barren"));
         }},
        {"an element of another vocabulary", sftProject("<description>no</description>\n"), true, 0,
         [](QVDocument& d) { EXPECT_EQ(d.getScene()->getSkippedElements().size(), 1u); }},
        {"unknown elements inside a node, and a member layer",
         sftProject("<layer name=\"L\" id=\"20001\"><sparkles>3</sparkles>"
                    "<layer name=\"Inner\" id=\"20002\"><flags>1</flags></layer><flags>4</flags></layer>\n"),
         true, 0,
         [](QVDocument& d) {
             // The unknown element is skipped and counted once; the elements after it are still
             // read.
             EXPECT_EQ(d.getScene()->getSkippedElements().size(), 1u);
             EXPECT_TRUE(sftReportHas(d, "sparkles"));
             ASSERT_NE(d.getScene()->getNode(20001), nullptr);
             EXPECT_EQ(d.getScene()->getNode(20001)->getFlags(), 4u) << "the inner flags did not reach it";
             // A group reads its members into itself.
             ASSERT_NE(d.getScene()->getNode(20002), nullptr);
             EXPECT_EQ(d.getScene()->getNode(20002)->getParent(), d.getScene()->getNode(20001));
             EXPECT_EQ(d.getScene()->getNode(20002)->getFlags(), 1u);
         }},
        {"a missing end tag", sftProject("<layer name=\"L\" id=\"20001\">\n<flags>1</flags>\n"), false, 6,
         [](QVDocument& d) {
             EXPECT_EQ(d.getScene()->getRootNodes().size(), 1u) << "never a half-read scene";
             // The loading state has to end when the reading breaks off too, not just when it
             // succeeds.
             EXPECT_FALSE(d.getScene()->isLoading());
         }},
        {"text that is not XML", sftProject("<layer name=\"L\" id=\"20001\"><<flags/></layer>\n"), false, 4,
         [](QVDocument& d) { EXPECT_EQ(d.getScene()->getRootNodes().size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument tells the fixture whether this reading should succeed.
        QVDocument& document = read(c.xml, c.reads);
        if (!c.reads) {
            EXPECT_EQ(document.getReadErrorLine(), c.errorLine) << document.getReadError().toUTF8();
        }
        ASSERT_NE(document.getScene(), nullptr);
        // Holds for failed readings as well: the document keeps a scene that has a project node in
        // front.
        EXPECT_NE(dynamic_cast<QVProjectNode*>(document.getScene()->getRootNodes().front()), nullptr);
        c.check(document);
        // Whatever came out of the damaged input must be a scene that can be saved.
        save(document);
    }
}

TEST_F(QVSceneFileTest, AFileHoldingMoreObjectsThanTheBoundIsRefusedNamingIt)
{
    // The bound is lowered so that the cases stay small; every kind of
    // object a file makes counts against it.
    struct Bound {
        // The limit is static and so holds for all scenes in the process. The destructor passes 0
        // even when an ASSERT leaves the test early, so the limit of 3 does not reach the tests
        // that follow.
        Bound() { QVScene::setMaxObjectsRead(3); }
        ~Bound() { QVScene::setMaxObjectsRead(0); }
    } bound;
    const std::string head = sftFactoryLine(2, "QVMotionPathBehavior_Factory");
    const std::string layer = "<layer name=\"L\"/>\n";
    struct Case {
        const char* what;
        std::string xml;
        bool reads;
        std::uint64_t errorLine;
    };
    const std::vector<Case> cases = {
        {"as many layers as the bound", sftProject(layer + layer + layer), true, 0},
        {"one layer more", sftProject(layer + layer + layer + layer), false, 7},
        {"members of a group count", sftProject("<layer name=\"G\">" + layer + layer + layer + "</layer>\n"), false, 6},
        {"behaviours count",
         sftProject("<layer name=\"L\" id=\"20001\">\n<behavior name=\"A\" id=\"20002\" factoryID=\"2\"/>\n"
                    "<behavior name=\"B\" id=\"20003\" factoryID=\"2\"/>\n"
                    "<behavior name=\"C\" id=\"20004\" factoryID=\"2\"/>\n</layer>\n",
                    head),
         false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument& document = read(c.xml, c.reads);
        ASSERT_NE(document.getScene(), nullptr);
        if (c.reads) {
            // Three layers and the project node. The scene's own project node does not count
            // against the limit, and neither do the layers' built-in behaviours.
            EXPECT_EQ(document.getScene()->getRootNodes().size(), 4u);
            continue;
        }
        EXPECT_EQ(document.getReadErrorLine(), c.errorLine) << document.getReadError().toUTF8();
        // The message names the limit in force, so a user learns why the file was refused.
        EXPECT_NE(document.getReadError().toUTF8().find("more than 3 objects, the most a project may hold"),
                  std::string::npos)
            << document.getReadError().toUTF8();
        EXPECT_EQ(document.getScene()->getRootNodes().size(), 1u) << "never a half-read scene";
    }
}

TEST_F(QVSceneFileTest, ASaveThatFailsRaisesABaseLibraryException)
{
    QVDocument document(false);
    // The scene takes over the node; the test does not delete it.
    document.getScene()->addRootNode(new SftBrokenNode);
    const std::string path = _folder + "/broken.plxn";
    try {
        document.save(KWURL(KWString(path)), KWURL(KWString(path)));
        // Reached only if nothing was thrown. An exception that is not a KWException passes the
        // handler and fails the test as well.
        ADD_FAILURE() << "the save succeeded";
    } catch (const KWException& error) {
        EXPECT_NE(std::string(error.what()).find("disk on fire"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing half-written";
}

// --- The project node -----------------------------------------------------------------------------------

TEST_F(QVSceneFileTest, TheProjectNodeReadsItsWidget)
{
    // Rows 1 and 2 make the project node and its widget; row 3 makes a camera, which has no place
    // inside a project node.
    const std::string head = sftFactoryLine(1, "QVProjectNode_Factory") +
                             sftFactoryLine(2, "QVRigWidgetAspectRatio_Factory") + sftFactoryLine(3, "QVCamera_Factory");
    QVDocument& document = read(sftProject("<scenenode name=\"Project\" id=\"20001\" factoryID=\"1\">\n"
                                        "<scenenode name=\"First\" id=\"20002\" factoryID=\"2\"/>\n"
                                        "<scenenode name=\"Second\" id=\"20003\" factoryID=\"2\"/>\n"
                                        "<scenenode name=\"Camera\" id=\"20004\" factoryID=\"3\">"
                                        "<flags>7</flags></scenenode>\n"
                                        "<flags>0</flags>\n"
                                        "</scenenode>\n",
                                        head));
    QVScene& scene = *document.getScene();
    auto* project = dynamic_cast<QVProjectNode*>(scene.getRootNodes().front());
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->getAspectRatioWidget(), nullptr);
    EXPECT_EQ(project->getAspectRatioWidget()->getName().toUTF8(), "Second") << "a second widget replaces the first";
    EXPECT_EQ(scene.getNode(20003), project->getAspectRatioWidget());
    // The replaced widget is gone from the scene's table too, so its ID leads nowhere.
    EXPECT_EQ(scene.getNode(20002), nullptr);
    EXPECT_EQ(scene.getNode(20004), nullptr) << "a node of another class is not a widget";
    EXPECT_EQ(project->getFlags(), 0u) << "the camera's content did not reach the project node";
    EXPECT_TRUE(sftReportHas(document, "makes no aspect-ratio widget"));
    EXPECT_FALSE(project->isReading());

    const std::string text = save(document);
    const std::size_t node = text.find("<scenenode name=\"Project\"");
    ASSERT_NE(node, std::string::npos);
    // The search for both elements starts at the project node, so the flags of an earlier element
    // cannot be taken for its own.
    EXPECT_LT(text.find("<scenenode name=\"Second\"", node), text.find("<flags>", node)) << "the widget first";
}

TEST_F(QVSceneFileTest, ThePublishedFolderBelongsToTheScene)
{
    // Held by pointer so that the test can destroy the document at a chosen point, with the
    // project node already gone.
    auto document = std::make_unique<QVDocument>(false);
    QVScene& scene = *document->getScene();
    auto* project = dynamic_cast<QVProjectNode*>(scene.getRootNodes().front());
    ASSERT_NE(project, nullptr);
    QVChannelFolder* published = scene.getPublishSettings()->getPublishedFolder();
    const auto& objects = project->getObjectFolder().getChildren();
    // Three of the four children belong to the project node. The last one is the scene's published
    // folder, which is only placed there while the node is in the scene.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0], &project->getAspectRatioFolder());
    EXPECT_EQ(objects[1], &project->getBuildInEnable());
    EXPECT_EQ(objects[2], &project->getBuildOutEnable());
    EXPECT_EQ(objects[3], published);
    ASSERT_NE(project->getAspectRatioWidget(), nullptr);
    EXPECT_GT(project->getAspectRatioWidget()->getInstanceID(), project->getInstanceID());

    // Taking the node out of the scene must also take the published folder out of the node.
    // Otherwise deleting the node below could delete a folder that the scene still uses.
    scene.removeRootNode(project);
    EXPECT_EQ(project->getObjectFolder().getChildren().size(), 3u);
    EXPECT_NE(published->getParent(), &project->getObjectFolder());
    project->setScene(nullptr);
    delete project;
    // The folder outlives the node; the scene still deletes it once.
    EXPECT_EQ(scene.getPublishSettings()->getPublishedFolder(), published);
    // Destroys the scene inside the test body, so a folder deleted a second time would show up
    // here.
    document.reset();
}

TEST_F(QVSceneFileTest, PublishedChannelsCannotBeDroppedIntoThemselves)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    auto* project = dynamic_cast<QVProjectNode*>(scene.getRootNodes().front());
    ASSERT_NE(project, nullptr);
    QVChannelFolder* published = scene.getPublishSettings()->getPublishedFolder();
    // The published folder holds "Folder" and "Other", and "Folder" holds "Inside". A move of
    // "Folder" into "Inside" would make a loop that no longer hangs from the published folder.
    auto* folder = new QVChannelFolder(nullptr, KWString("Folder"), published, 30001, 0);
    auto* inside = new QVChannelFolder(nullptr, KWString("Inside"), folder, 30002, 0);
    auto* other = new QVChannelFolder(nullptr, KWString("Other"), published, 30003, 0);

    // Starts at a value that no check expects, so the 0 found after the refused drag must have
    // been written by allowDrag().
    std::uint32_t operation = 99;
    std::uint32_t position = 1;
    EXPECT_FALSE(project->allowDrag(folder, folder, 0xF, &operation, &position, 1));
    EXPECT_EQ(operation, 0u);
    position = 3;
    EXPECT_FALSE(project->allowDrag(folder, inside, 0xF, &operation, &position, 1));
    EXPECT_EQ(operation, 0u);
    // The drop itself refuses as well, so a caller that did not ask allowDrag() first cannot make
    // the loop. Both folders keep their parents.
    EXPECT_FALSE(project->performDragOperation(folder, inside, 2, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(inside->getParent(), folder) << "nothing moved";
    EXPECT_EQ(folder->getParent(), published);

    position = 3;
    EXPECT_TRUE(project->allowDrag(folder, other, 0xF, &operation, &position, 1));
    EXPECT_EQ(operation, 2u);
    EXPECT_TRUE(project->performDragOperation(folder, other, 2, 3, 1, 0, kCMTimeZero));
    // Dropped on its neighbour at position 3, the folder moves behind "Other" and becomes the last
    // child of the published folder.
    EXPECT_EQ(published->getChildren().back(), folder);
    EXPECT_EQ(project->getSourceOperationMask(folder, false), 2u);
}

// --- The transform node's own elements ---------------------------------------------------------------------

TEST_F(QVSceneFileTest, TransformNodesReadTheirAspectRatioThresholdAndOldRotation)
{
    const std::string settings = "<sceneSettings><pixelAspectRatio>0.9</pixelAspectRatio></sceneSettings>\n";
    // The rotation, ID 102, sits in the transform folder, ID 100, inside the properties folder, ID
    // 1. Every case has it, so the file's version alone decides whether it is used.
    const std::string legacy = "<parameter name=\"Properties\" id=\"1\" flags=\"4096\">"
                               "<parameter name=\"Transform\" id=\"100\" flags=\"4096\">"
                               "<parameter name=\"Rotation\" id=\"102\" flags=\"0\" value=\"0.5\"/>"
                               "</parameter></parameter>\n";
    // An aspect of 0 means that the case does not check the ratio.
    struct Case {
        const char* version;
        const char* body;
        double aspect;
        std::uint32_t threshold;
        double rotationZ;
    };
    // A stored ratio of 0 gives the scene's 0.9, and a stored 2 is used as it is. The old rotation
    // of 0.5 is taken over from a 2.0 file but not from a 3.0 or 5.10 one, where the node stays at
    // 0.
    const Case cases[] = {
        {"5.10", "<aspectRatio>0</aspectRatio><ignoreBehaviorsBeforeID>123</ignoreBehaviorsBeforeID>", 0.9, 123, 0},
        {"5.10", "<aspectRatio>2</aspectRatio>", 2, 0, 0},
        {"5.10", "<aspectRatio>wide</aspectRatio>", 0, 0, 0},
        {"2.0", "<aspectRatio>1</aspectRatio>", 1, 0, 0.5},
        {"3.0", "<aspectRatio>1</aspectRatio>", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.body);
        QVDocument& document = read(
            sftProject(settings + "<layer name=\"L\" id=\"20001\">" + c.body + legacy + "</layer>\n", "", c.version));
        auto* layer = dynamic_cast<QVTransformNode*>(document.getScene()->getNode(20001));
        ASSERT_NE(layer, nullptr);
        if (c.aspect != 0) {
            EXPECT_DOUBLE_EQ(layer->getPixelAspectRatio(), c.aspect);
        }
        EXPECT_EQ(layer->getIgnoreBehaviorsBeforeID(), c.threshold);
        EXPECT_DOUBLE_EQ(layer->getRotationZ(kCMTimeZero), c.rotationZ);
        // The channel exists and is hidden in all cases, also where its value was taken over.
        QVChannelBase* rotation = layer->getTransformFolder().getChildWithID(102);
        ASSERT_NE(rotation, nullptr);
        EXPECT_TRUE(rotation->testFlag(kQVChannelFlagHidden)) << "the old rotation stays hidden";
    }
}

TEST_F(QVSceneFileTest, CurveSetsAreKeptAsRead)
{
    const std::string sets = "<curvesets selected=\"3\">\n"
                             "<set name=\"A &amp; B\" kind=\"2\">\n"
                             "<curve channel=\"./1/100/101/1\" object=\"20001\">first</curve>\n"
                             "<curve channel=\"./1/100/101/2\" object=\"20001\"/>\n"
                             "</set>\n"
                             "<set name=\"Empty\"/>\n"
                             "</curvesets>\n";
    QVDocument& document = read(sftProject(sets));
    const QVCurveSetListSerializer& kept = document.getScene()->getCurveSetLists();
    // The file selects 3 but has two sets. The number is kept as it stands and not fitted to the
    // count.
    EXPECT_EQ(kept.getSelectedCurveSet(), 3u);
    ASSERT_EQ(kept.getElements().size(), 2u);
    ASSERT_EQ(kept.getElements()[0].children.size(), 2u);
    // Attributes keep their file order, so index 0 is the name. The value in memory has the plain
    // ampersand; the escaped form exists only in the file.
    EXPECT_EQ(kept.getElements()[0].attributes[0].second, "A & B");
    EXPECT_EQ(kept.getElements()[0].children[0].text, "first");
    EXPECT_TRUE(document.getLoadReport().empty());

    const std::string text = save(document);
    EXPECT_NE(text.find("<curvesets selected=\"3\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<set name=\"A &amp; B\" kind=\"2\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<curve channel=\"./1/100/101/1\" object=\"20001\">first</curve>"), std::string::npos);
    QVDocument& again = read(text);
    EXPECT_EQ(again.getScene()->getCurveSetLists().getElements(), kept.getElements());
    // Saving what was read from a saved file gives the same text again, so repeated saves do not
    // drift.
    EXPECT_EQ(save(again), text);
}

// Without its interface the application keeps the curve sets it read but
// writes none of them back.
TEST_F(QVSceneFileTest, AQuietApplicationWritesNoCurveSets)
{
    const std::string sets = "<curvesets selected=\"3\">\n"
                             "<set name=\"Kept\" kind=\"2\"/>\n"
                             "</curvesets>\n";
    QVDocument& document = read(sftProject(sets));
    ASSERT_EQ(document.getScene()->getCurveSetLists().getElements().size(), 1u);
    // The pass with the interface comes first and shows that the sets would be written. Their
    // absence in the second pass is then due to the switch and not to sets that were lost.
    for (const bool quiet : {false, true}) {
        _app.noUI = quiet;
        const std::string text = save(document);
        EXPECT_EQ(text.find("<curvesets selected=\"3\">") != std::string::npos, !quiet)
            << (quiet ? "quiet" : "with interface");
    }
    // Puts the application back and then shows that the quiet save left the sets in memory.
    _app.noUI = false;
    EXPECT_EQ(document.getScene()->getCurveSetLists().getElements().size(), 1u);
}

TEST_F(QVSceneFileTest, ObjectsEffectsAndBehavioursSwitchedOffStayOff)
{
    // Row 1 is for the path behaviour and row 2 for the filter, so one layer has a behaviour, an
    // effect and a member group that can each be switched off.
    const std::string head = sftFactoryLine(1, "QVMotionPathBehavior_Factory") + sftFactoryLine(2, "QVFxFilter_Factory");
    const std::string body = "<layer name=\"Layer\" id=\"20001\">\n"
                             "<behavior name=\"Path\" id=\"20003\" factoryID=\"1\"/>\n"
                             "<filter name=\"Blur\" id=\"20004\" factoryID=\"2\" "
                             "pluginUUID=\"5F7E00AA-0000-0000-0000-000000000001\"/>\n"
                             "<group name=\"Group\" id=\"20002\"/>\n"
                             "</layer>\n";
    QVDocument& document = read(sftProject(body, head));
    QVScene& scene = *document.getScene();
    QVSceneNode* layer = scene.getNode(20001);
    QVSceneNode* group = scene.getNode(20002);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(layer->getBehaviors().size(), 2u); // the path and the built-in one
    ASSERT_EQ(layer->getEffects().size(), 1u);
    // The text with everything switched on is kept as the reference for the last check.
    const std::string allOn = save(document);
    EXPECT_EQ(allOn.find("<enabled>"), std::string::npos) << "objects that are on write no switch";

    // Switches off one object of each kind and leaves the layer itself on, so the checks below can
    // tell a stored switch from one that spread to its surroundings.
    group->disable(false);
    layer->getBehaviors().front()->disable(false);
    layer->getEffects().front()->disable(false);
    const std::string someOff = save(document);

    QVDocument& again = read(someOff);
    QVSceneNode* readLayer = again.getScene()->getNode(20001);
    QVSceneNode* readGroup = again.getScene()->getNode(20002);
    ASSERT_NE(readLayer, nullptr);
    ASSERT_NE(readGroup, nullptr);
    EXPECT_TRUE(readLayer->isEnabled(false, false));
    EXPECT_FALSE(readGroup->isEnabled(false, false));
    ASSERT_EQ(readLayer->getBehaviors().size(), 2u);
    EXPECT_FALSE(readLayer->getBehaviors().front()->isEnabled(false, false));
    // The built-in behaviour is not in the file and was never switched off, so it has to come back
    // enabled.
    EXPECT_TRUE(readLayer->getBehaviors().back()->isEnabled(false, false));
    ASSERT_EQ(readLayer->getEffects().size(), 1u);
    EXPECT_FALSE(readLayer->getEffects().front()->isEnabled(false, false));
    // The switched-off state survives a second round without any change in the text.
    EXPECT_EQ(save(again), someOff);

    // Switched on again, the file is the one of an untouched project.
    readGroup->enable(false);
    readLayer->getBehaviors().front()->enable(false);
    readLayer->getEffects().front()->enable(false);
    // Compares with the text of another document. Equality means that switching off and on again
    // leaves no trace in the file, neither a switch element nor a changed flag.
    EXPECT_EQ(save(again), allOn);
}

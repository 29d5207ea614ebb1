// The channel factories of the reference, object-root, picker, enumeration and
// other core channel types: identity, common answers, creation and copies, and
// how their singletons come into being.

#include <Talvex/Application/Factories/QVChanAudioTrackRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanCameraRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanElementOrFootageRef_Factory.h>
#include <Talvex/Application/Factories/QVChanElementRef_Factory.h>
#include <Talvex/Application/Factories/QVChanFootageRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanFootageRef_Factory.h>
#include <Talvex/Application/Factories/QVChanImageNodeRef_Factory.h>
#include <Talvex/Application/Factories/QVChanObjectManipRef_Factory.h>
#include <Talvex/Application/Factories/QVChanObjectRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanRotoshapeRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanRotoshapeRef_Factory.h>
#include <Talvex/Application/Factories/QVChanSceneNodeRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/Application/Factories/QVChanShapeMaskRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanTrackerMixedRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanTransformNodeRef_Factory.h>
#include <Talvex/Application/Factories/QVChannelAffectedNodes_Factory.h>
#include <Talvex/Application/Factories/QVChannelBehaviorRoot_Factory.h>
#include <Talvex/Application/Factories/QVChannelBlendMode_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumDimension_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumLayer_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumRetime_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumWithList_Factory.h>
#include <Talvex/Application/Factories/QVChannelFont_Factory.h>
#include <Talvex/Application/Factories/QVChannelImageForImageWithOptions_Factory.h>
#include <Talvex/Application/Factories/QVChannelImageWithOptions_Factory.h>
#include <Talvex/Application/Factories/QVChannelImageWithTransform_Factory.h>
#include <Talvex/Application/Factories/QVChannelMoveableImage_Factory.h>
#include <Talvex/Application/Factories/QVChannelObjectRoot_Factory.h>
#include <Talvex/Application/Factories/QVChannelSceneNode_Factory.h>
#include <Talvex/Application/Factories/QVChannelShape_Factory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/Factories/QVChannelStringEnum_Factory.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>
#include <Talvex/Channels/QVChanCameraRefWithPicker.h>
#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/Channels/QVChanElementRef.h>
#include <Talvex/Channels/QVChanFootageRef.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanImageNodeRef.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanRotoshapeRef.h>
#include <Talvex/Channels/QVChanRotoshapeRefWithPicker.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>
#include <Talvex/Channels/QVChanShapeMaskRefWithPicker.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Channels/QVChannelAffectedNodes.h>
#include <Talvex/Channels/QVChannelAffectedNodesImpl.h>
#include <Talvex/Channels/QVChannelAffectedNodesInfo.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/Channels/QVChannelBlendMode.h>
#include <Talvex/Channels/QVChannelEnumDimension.h>
#include <Talvex/Channels/QVChannelEnumLayer.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include <Talvex/Channels/QVChannelFont.h>
#include <Talvex/Channels/QVChannelImageForImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/Channels/QVChannelMoveableImage.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Contourkit/QVChannelShape.h>
#include <Talvex/Channels/QVChannelStringEnum.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Wraps the static getInstance in a plain function returning the base pointer. The conversion from
// F* happens in the return, so the address has one type for every F and fits a single table
// column.
template <class F> QVChannelFactory* instanceOf()
{
    return F::getInstance();
}

// Reads the static member directly and makes nothing, so a caller can still see null before the
// first getInstance call. Going through getInstance instead would hide that state.
template <class F> QVChannelFactory* variableOf()
{
    return F::_instance;
}

// What the start-up registration does for each row.
template <class F> void registerLikeStartUp(QVFactories& registry)
{
    // An instance that getInstance or an accessor has already made is kept. Only a null _instance
    // leads to a new factory, built from the class's own three constants.
    if (!F::_instance)
        F::_instance = new F(F::kClassID, F::kParentID, F::kFlags);
    // Runs whether or not the instance was just made, so a factory that existed before the
    // registration still enters the registry.
    registry.addFactory(F::_instance);
}

// Compares the dynamic type for equality, where a dynamic_cast would also accept a subclass. The
// null test has to come first, because typeid on a dereferenced null pointer throws
// std::bad_typeid. A null channel therefore answers false, which lets callers use this as their
// null check too.
template <class C> bool isExactly(const QVChannelBase* channel)
{
    return channel != nullptr && typeid(*channel) == typeid(C);
}

// One row per factory class. It holds functions that reach the factory, not the factory itself, so
// building the table makes no singleton. The fresh-process tests walk this table and need
// _instance to be still null when they get to a row.
struct FactoryCase {
    const char* name;
    QVChannelFactory* (*instance)();
    QVChannelFactory* (*variable)();
    void (*registerIt)(QVFactories&);
    const char* classID;
    const char* parentID;
    // Answers true only for exactly the row's channel class, and false for null or a subclass.
    bool (*isOfClass)(const QVChannelBase*);
};

// Fills a FactoryCase by position, so the order here must follow the order of the struct's
// members. The factory's class name is turned into text and becomes the row's name, which
// SCOPED_TRACE and the failure messages print.
#define ROW(F, C, id, parent)                                                                                          \
    {                                                                                                                  \
#F, &instanceOf < F>, &variableOf < F>, &registerLikeStartUp < F>, id, parent, &isExactly < C>                 \
    }

// Identifiers that several rows share as their parent. They are compared as text with what
// getUTF8String answers, so upper case and hyphens have to match exactly.
constexpr const char* kChannelBase = "F112CFDE-0D76-11D7-83C8-000393670732";
constexpr const char* kEnum = "558F10B4-A1C0-11D7-9989-00039389B702";
constexpr const char* kFolder = "E7BF3809-2290-11D7-98E5-00039389B702";

// Order matters for the first eight rows: TypedSceneNodeReferencesCopyAnySceneNodeReference picks
// its rows by position. A row inserted among them would shift that selection. The number of rows
// is checked as well, by the identifier count in IdentityAndCommonAnswers.
const std::vector<FactoryCase>& factoryCases()
{
    // A function-local static is built once, on the first call, and later calls return the same
    // vector. The rows store only addresses and text, so this initialisation calls no getInstance.
    static const std::vector<FactoryCase> cases = {
        ROW(QVChanObjectManipRef_Factory, QVChanObjectManipRef, "9849F8AA-A6B3-11D8-BA60-000A95B0025A", kChannelBase),
        ROW(QVChanSceneNodeRef_Factory, QVChanSceneNodeRef, "306AF263-7123-11D7-9CE1-00039366FB58",
            "9849F8AA-A6B3-11D8-BA60-000A95B0025A"),
        ROW(QVChanElementRef_Factory, QVChanElementRef, "01B02B12-AC21-11D7-8381-00039366FB58", kChannelBase),
        ROW(QVChanFootageRef_Factory, QVChanFootageRef, "F446726F-52B9-11D9-825C-000A95B002A0", kChannelBase),
        ROW(QVChanTransformNodeRef_Factory, QVChanTransformNodeRef, "9889FB3E-AC30-11D7-A674-00039366FB58",
            kChannelBase),
        ROW(QVChanImageNodeRef_Factory, QVChanImageNodeRef, "2C2A77C6-7EB9-4796-8616-BD0B323143B4", kChannelBase),
        ROW(QVChanElementOrFootageRef_Factory, QVChanElementOrFootageRef, "39A1239F-AC39-11D7-AB57-00039366FB58",
            "306AF263-7123-11D7-9CE1-00039366FB58"),
        ROW(QVChanRotoshapeRef_Factory, QVChanRotoshapeRef, "4D8C6F97-2EAA-11D8-9831-000A95B0025A", kChannelBase),
        ROW(QVChannelImageWithOptions_Factory, QVChannelImageWithOptions, "FF72F558-29E2-11D8-AA42-000A95AFC10A",
            kFolder),
        ROW(QVChannelBlendMode_Factory, QVChannelBlendMode, "1E5140E0-5329-11D7-BCAF-00039389B702", kEnum),
        ROW(QVChannelAffectedNodes_Factory, QVChannelAffectedNodes, "ABB9AD1C-8283-11D7-A897-00039366FB58",
            kChannelBase),
        ROW(QVChannelObjectRoot_Factory, QVChannelObjectRoot, "3C902211-4465-11D7-887B-00039366FB58",
            "F9D8D555-F368-43E8-8960-02C38CEFF6DF"),
        ROW(QVChannelSceneNode_Factory, QVChannelSceneNode, "4501570C-44A0-11D7-BC8D-000393D68F0A",
            "3C902211-4465-11D7-887B-00039366FB58"),
        ROW(QVChannelBehaviorRoot_Factory, QVChannelBehaviorRoot, "CC0E088C-80F1-11D7-98DC-00039366FB58",
            "3C902211-4465-11D7-887B-00039366FB58"),
        ROW(QVChannelMoveableImage_Factory, QVChannelMoveableImage, "D6E24B2F-2AB7-11D8-BF92-000A95AFC10A",
            "39A1239F-AC39-11D7-AB57-00039366FB58"),
        ROW(QVChannelImageForImageWithOptions_Factory, QVChannelImageForImageWithOptions,
            "ECE2CAB2-1169-4CA9-817F-27455A4993FE", "D6E24B2F-2AB7-11D8-BF92-000A95AFC10A"),
        ROW(QVChannelEnumRetime_Factory, QVChannelEnumRetime, "01D44477-F47B-4E52-9C34-B7C62188D293", kChannelBase),
        ROW(QVChanTrackerMixedRefWithPicker_Factory, QVChanTrackerMixedRefWithPicker,
            "41623209-BB70-48A3-9A90-22B2FFACADDB", kChannelBase),
        ROW(QVChanAudioTrackRefWithPicker_Factory, QVChanAudioTrackRefWithPicker,
            "1E68DED2-4A54-435D-9151-2122717C74B5", kChannelBase),
        ROW(QVChanCameraRefWithPicker_Factory, QVChanCameraRefWithPicker, "32623A65-D31F-4804-AA50-145CF39CC680",
            kChannelBase),
        ROW(QVChanFootageRefWithPicker_Factory, QVChanFootageRefWithPicker, "046E7C74-FD73-4809-885D-35E99AC9EEB2",
            "9859CB2B-8086-4E1F-AFCE-618D25BC2377"),
        ROW(QVChannelShape_Factory, QVChannelShape, "05A130FB-627E-11D8-AFFE-000A95A6EEFA",
            "724E1DD9-DF92-476E-B39A-5BDAFAA94DA0"),
        ROW(QVChanObjectRefWithPicker_Factory, QVChanObjectRefWithPicker, "9859CB2B-8086-4E1F-AFCE-618D25BC2377",
            "9849F8AA-A6B3-11D8-BA60-000A95B0025A"),
        ROW(QVChanRotoshapeRefWithPicker_Factory, QVChanRotoshapeRefWithPicker, "96F143FA-0B3E-4010-B593-6A966DB77A1A",
            kChannelBase),
        ROW(QVChanShapeMaskRefWithPicker_Factory, QVChanShapeMaskRefWithPicker, "F5A70C57-9FCF-4AAC-AA4B-91EEC90EA3E8",
            "9859CB2B-8086-4E1F-AFCE-618D25BC2377"),
        ROW(QVChanSceneNodeRefWithPicker_Factory, QVChanSceneNodeRefWithPicker, "80197473-073B-49D8-90DD-56F0A58F977A",
            kChannelBase),
        ROW(QVChannelEnumLayer_Factory, QVChannelEnumLayer, "3DB47782-81AE-4032-9933-A4F52D893282", kChannelBase),
        ROW(QVChannelEnumDimension_Factory, QVChannelEnumDimension, "0A1B693A-74B5-4211-8485-3480D22903F9", kEnum),
        ROW(QVChannelEnumWithList_Factory, QVChannelEnumWithList, "A4C383CD-A4BF-4F37-B3B9-4FCC9B9FEE79", kEnum),
        ROW(QVChannelFont_Factory, QVChannelFont, "86C1AF67-BAE5-4AE5-A2CF-64C95B8D2A82",
            "9026A736-2718-11D7-AEB7-00039366FB58"),
        ROW(QVChannelImageWithTransform_Factory, QVChannelImageWithTransform, "A3180410-58A4-4DA1-9353-4EF4676DAC8A",
            kFolder),
        ROW(QVChannelStringEnum_Factory, QVChannelStringEnum, "D5D40FAA-C49E-42AA-A020-FFB91B6E485A", kEnum),
    };
    return cases;
}

#undef ROW

// Takes over a new channel so that it is deleted even when an ASSERT leaves the test early.
std::unique_ptr<QVChannelBase> own(QVChannelBase* channel)
{
    return std::unique_ptr<QVChannelBase>(channel);
}

// Overload for results typed as the more general base, as needed for create and createCopy. If the
// object is not a channel, the cast gives null and the owner is empty, so a following isOfClass
// check fails.
std::unique_ptr<QVChannelBase> own(QVFactoryBase* object)
{
    return std::unique_ptr<QVChannelBase>(dynamic_cast<QVChannelBase*>(object));
}

// Runs `check` in a new process of this test binary (no factory singleton
// and no shared record exists there yet); `check` answers what failed, or
// nothing.
void expectInFreshProcess(const std::function<std::string()>& check)
{
    // The style is a process-wide gtest flag, so the old value is kept and put back at the end.
    // Otherwise later death tests would run in the changed style as well.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style gtest starts the test binary again and runs just the current test up to the
    // EXPECT_EXIT. The style that merely forks would hand the child the singletons made by earlier
    // tests. For the same reason, a test must not touch a factory before it calls this function.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The check runs in the child, where a failed EXPECT would not reach the parent's results.
    // That is why checks return text: it goes to stderr, and the exit code carries the verdict, 0
    // for empty text and 1 otherwise. The empty pattern puts no condition on the output.
    EXPECT_EXIT(
        {
            const std::string failures = check();
            std::fputs(failures.c_str(), stderr);
            std::exit(failures.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(QVChannelFactories, IdentityAndCommonAnswers)
{
    // Collects the class identifiers so that duplicates collapse. Two rows with the same
    // identifier would leave the set one short of the expected count.
    std::set<std::string> identifiers;
    for (const FactoryCase& row : factoryCases()) {
        SCOPED_TRACE(row.name);
        QVChannelFactory* factory = row.instance();
        // ASSERT, not EXPECT, because the lines below dereference the factory. A failure ends the
        // whole test, so the remaining rows are not visited.
        ASSERT_NE(factory, nullptr);
        identifiers.insert(row.classID);
        EXPECT_EQ(factory->getClassID().getUTF8String(), row.classID);
        EXPECT_EQ(factory->getParentID().getUTF8String(), row.parentID);
        // The flags and the hidden state are the same for all the rows, so they are fixed here and
        // not kept in the table.
        EXPECT_EQ(factory->getFlags(), 1u);
        EXPECT_TRUE(factory->isHidden());

        EXPECT_EQ(factory->description().toUTF8(), "Channel");
        EXPECT_EQ(factory->unlocalizedDescription().toUTF8(), "Channel");
        EXPECT_EQ(factory->manufacturer().toUTF8(), "Orvane");
        EXPECT_EQ(factory->version(), 1);
        EXPECT_EQ(factory->revision(), 0);
        EXPECT_TRUE(factory->getCategoryName().empty());
        EXPECT_TRUE(factory->getEnglishCategoryName().empty());
        ASSERT_NE(factory->getBundleID(), nullptr);
        EXPECT_STREQ(factory->getBundleID(), "");
        EXPECT_TRUE(factory->getIconNameInternal().empty());
        EXPECT_TRUE(factory->getIconNameBWInternal().empty());
        EXPECT_TRUE(factory->getLibraryIconNameInternal().empty());
        // 4294967295 is the largest 32-bit unsigned value. The internal and the public getter must
        // both answer it.
        EXPECT_EQ(factory->getIconIDInternal(), 4294967295u);
        EXPECT_EQ(factory->getIconID(), 4294967295u);

        // The probe serves only as an argument: createInstance and createChannelInstance must
        // answer null even for a channel that this same factory made, and createInstance also for
        // null.
        auto channel = own(factory->createChannel("Probe", 1));
        EXPECT_EQ(factory->createInstance(channel.get()), nullptr);
        EXPECT_EQ(factory->createInstance(nullptr), nullptr);
        EXPECT_EQ(factory->createChannelInstance(channel.get()), nullptr);
    }
    // 32 rows with 32 different identifiers. A new row needs this number raised, and a copied
    // identifier makes the count fall short.
    EXPECT_EQ(identifiers.size(), 32u);
}

TEST(QVChannelFactories, CreateBuildsAChannelOfTheFactorysClass)
{
    for (const FactoryCase& row : factoryCases()) {
        SCOPED_TRACE(row.name);
        QVChannelFactory* factory = row.instance();
        // createChannel and create are two ways to the same result, so both get the same arguments
        // and go through the same checks.
        auto viaChannel = own(factory->createChannel("Target", 4242));
        auto viaCreate = own(factory->create("Target", 4242));
        // The list holds plain pointers, while the two owners above keep the channels alive
        // through the loop and the comparison after it.
        for (const auto* channel : {viaChannel.get(), viaCreate.get()}) {
            // Also catches null, so the dereferences below are reached only with a real channel.
            ASSERT_TRUE(row.isOfClass(channel));
            EXPECT_EQ(channel->getName().toUTF8(), "Target");
            EXPECT_EQ(channel->getID(), 4242u);
            EXPECT_EQ(channel->getParent(), nullptr);
            // Pointer equality: the channel must report the very singleton that made it, not an
            // equal factory.
            EXPECT_EQ(channel->getFactory(), factory);
        }
        // Both pointers have passed the class check by now. The comparison adds that the two ways
        // of creation lead to channels that count as equal.
        EXPECT_TRUE(viaChannel->compare(viaCreate.get()));
    }
}

TEST(QVChannelFactories, CopiesIgnoreFlagsAndHaveNoParent)
{
    for (const FactoryCase& row : factoryCases()) {
        SCOPED_TRACE(row.name);
        QVChannelFactory* factory = row.instance();
        // The source is given a parent on purpose. Without one, the null parent expected of the
        // copies would prove nothing, since it could simply have been taken over from the source.
        QVChannelFolder folder(QVChannelFolder_Factory::getInstance(), "Folder", 1);
        // Kept as a plain pointer and not passed to own, because the channel goes into the
        // folder's list in the next step.
        QVChannelBase* source = factory->createChannel("Source", 77);
        folder.push_back(source);
        // Makes sure the precondition really holds before any copy is judged by it.
        ASSERT_EQ(source->getParent(), &folder);

        // A copy made with flags 0 is the yardstick. Each later copy is compared with it, so a
        // flag that changed the content would show up as a difference.
        auto reference = own(factory->createChannelCopy(source, 0));
        ASSERT_TRUE(row.isOfClass(reference.get()));
        // The identifier must stay 77 for all three values, kQVCopyNewID included: at this level
        // the factory does not act on the flag.
        for (std::uint32_t flags : {0u, std::uint32_t(kQVCopyNewID), std::uint32_t(kQVCopyFromPrototype)}) {
            SCOPED_TRACE(flags);
            // Holds one copy from each of the two copy functions, so that both pass through one
            // set of checks.
            std::vector<std::unique_ptr<QVChannelBase>> copies;
            copies.push_back(own(factory->createChannelCopy(source, flags)));
            copies.push_back(own(factory->createCopy(source, flags)));
            for (const auto& copy : copies) {
                ASSERT_TRUE(row.isOfClass(copy.get()));
                EXPECT_EQ(copy->getName().toUTF8(), "Source");
                EXPECT_EQ(copy->getID(), 77u);
                EXPECT_EQ(copy->getParent(), nullptr);
                EXPECT_EQ(copy->getFactory(), factory);
                EXPECT_TRUE(copy->compare(reference.get()));
            }
        }
    }
}

TEST(QVChannelFactories, CopiesRefuseMissingAndForeignSources)
{
    // A real channel, but of a class that no row makes. Even the rows whose parent identifier is
    // kFolder must refuse a plain folder.
    QVChannelFolder foreign(QVChannelFolder_Factory::getInstance(), "Folder", 3);
    for (const FactoryCase& row : factoryCases()) {
        SCOPED_TRACE(row.name);
        QVChannelFactory* factory = row.instance();
        // Refusal means a null result from both functions, for a missing source as well as for one
        // of the wrong class. The plain pointers need no owner, since nothing is made when the
        // test passes.
        EXPECT_EQ(factory->createChannelCopy(nullptr, 0), nullptr);
        EXPECT_EQ(factory->createCopy(nullptr, 0), nullptr);
        EXPECT_EQ(factory->createChannelCopy(&foreign, 0), nullptr);
        EXPECT_EQ(factory->createCopy(&foreign, 0), nullptr);
    }
}

TEST(QVChannelFactories, TypedSceneNodeReferencesCopyAnySceneNodeReference)
{
    // The source is made by the general scene-node reference factory, so its class differs from
    // that of each factory that copies it below.
    auto source = own(QVChanSceneNodeRef_Factory::getInstance()->createChannel("Target", 9));
    // Rows 3 to 8: the element, footage, transform-node, image-node,
    // element-or-footage and shape references.
    const std::vector<FactoryCase> typed(factoryCases().begin() + 2, factoryCases().begin() + 8);
    // The range is half open: positions 2 to 7, six rows, from QVChanElementRef_Factory to
    // QVChanRotoshapeRef_Factory.
    for (const FactoryCase& row : typed) {
        SCOPED_TRACE(row.name);
        auto copy = own(row.instance()->createChannelCopy(source.get(), 0));
        // The copy takes the class of the copying factory, not that of the source, while name and
        // identifier come from the source.
        ASSERT_TRUE(row.isOfClass(copy.get()));
        EXPECT_EQ(copy->getName().toUTF8(), "Target");
        EXPECT_EQ(copy->getID(), 9u);
        EXPECT_EQ(copy->getParent(), nullptr);
    }
}

TEST(QVChannelFactories, EnumerationsStartWithoutItemsAndCopyTheirSource)
{
    const std::vector<QVChannelFactory*> factories = {
        QVChannelEnumLayer_Factory::getInstance(),    QVChannelEnumDimension_Factory::getInstance(),
        QVChannelEnumWithList_Factory::getInstance(), QVChannelEnumRetime_Factory::getInstance(),
        QVChannelBlendMode_Factory::getInstance(),    QVChannelStringEnum_Factory::getInstance(),
    };
    for (QVChannelFactory* factory : factories) {
        SCOPED_TRACE(factory->getClassID().getUTF8String());
        auto created = own(factory->createChannel("Mode", 5));
        // The cast follows C++ inheritance, which is not the same as the parent identifier. The
        // layer and retime rows name kChannelBase as parent, yet their channels must be
        // QVChannelEnum objects too.
        auto* enumeration = dynamic_cast<QVChannelEnum*>(created.get());
        ASSERT_NE(enumeration, nullptr);
        EXPECT_EQ(enumeration->getNumberOfStrings(), 0u);

        // Items are set after creation, when the count was 0. The copy can therefore have them
        // only from the source, not from what its own construction sets up.
        enumeration->setStrings("Normal;Add;Multiply");
        auto copy = own(factory->createChannelCopy(enumeration, 0));
        const auto* copied = dynamic_cast<const QVChannelEnum*>(copy.get());
        ASSERT_NE(copied, nullptr);
        // The semicolons split the text into three items, so the last index is 2. The count is
        // asserted first, so that getString(2) is called only when that item exists.
        ASSERT_EQ(copied->getNumberOfStrings(), 3u);
        EXPECT_EQ(copied->getString(2).toUTF8(), "Multiply");
    }
}

TEST(QVChannelFactories, StringEnumerationReportsItsFactorySingleton)
{
    // Built directly and with a null first argument, without going through the factory. getFactory
    // must still answer the singleton.
    QVChannelStringEnum channel(nullptr, "Style", 6);
    EXPECT_EQ(channel.getFactory(), QVChannelStringEnum_Factory::getInstance());
    EXPECT_TRUE(channel.getSavedNames().empty());
}

TEST(QVChannelFactories, PickersAcceptTheirObjectTypes)
{
    // Identifiers of the accepted types, kept as text because the accepted lists are turned into
    // text before they are compared.
    const char* element = "05B553B9-0CA3-11D7-B6B7-000393670732";
    const char* masterTrack = "6B337E9C-21AA-11D7-A087-00039375D2BA";
    const char* audioTrack = "13E8C166-21AA-11D7-979E-00039375D2BA";
    const char* camera = "DE1A9415-BEB3-4E5F-B096-4D1528BEF14A";
    const char* footage = "0D38AC82-F69B-11D6-B292-000393670732";
    const char* rotoshape = "712462A4-3239-11D7-8F84-00039389B702";
    // Expected accepted lists for a new channel and for its copy. They are compared as vectors, so
    // both order and repeated entries count.
    struct Case {
        QVChannelFactory* factory;
        std::vector<std::string> created;
        std::vector<std::string> copied; // the copy constructors append the class's own types again
    };
    // For the audio picker a new channel accepts masterTrack and audioTrack, and its copy has four
    // entries, that pair twice in the same order. The shape-mask picker differs: its copy keeps a
    // single rotoshape. The first two pickers start with empty lists and their copies stay empty.
    const std::vector<Case> cases = {
        {QVChanObjectRefWithPicker_Factory::getInstance(), {}, {}},
        {QVChanSceneNodeRefWithPicker_Factory::getInstance(), {}, {}},
        {QVChanTrackerMixedRefWithPicker_Factory::getInstance(), {element}, {element, element}},
        {QVChanAudioTrackRefWithPicker_Factory::getInstance(),
         {masterTrack, audioTrack},
         {masterTrack, audioTrack, masterTrack, audioTrack}},
        {QVChanCameraRefWithPicker_Factory::getInstance(), {camera}, {camera, camera}},
        {QVChanFootageRefWithPicker_Factory::getInstance(), {footage}, {footage, footage}},
        {QVChanRotoshapeRefWithPicker_Factory::getInstance(), {rotoshape}, {rotoshape, rotoshape}},
        {QVChanShapeMaskRefWithPicker_Factory::getInstance(), {rotoshape}, {rotoshape}},
    };
    // Turns the accepted identifiers into strings, so that a mismatch prints readable text. The
    // reference cast throws std::bad_cast for a channel that is no picker, which gtest reports as
    // a failure. Pickers whose parent identifier is kChannelBase have to pass this cast as well.
    const auto texts = [](const QVChannelBase* channel) {
        std::vector<std::string> result;
        for (const KWUUID& id : dynamic_cast<const QVChanObjectRefWithPicker&>(*channel).getAcceptedFactorys())
            result.push_back(id.getUTF8String());
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factory->getClassID().getUTF8String());
        auto created = own(c.factory->createChannel("Source", 8));
        auto copy = own(c.factory->createChannelCopy(created.get(), 0));
        EXPECT_EQ(texts(created.get()), c.created);
        EXPECT_EQ(texts(copy.get()), c.copied);
        // Copying may repeat accepted types, but it must leave the rejected list empty.
        EXPECT_TRUE(dynamic_cast<const QVChanObjectRefWithPicker&>(*copy).getRejectedFactorys().empty());
    }
}

TEST(QVChannelAffectedNodes, ChannelsShareOneInfoAndOneImplementation)
{
    QVChannelFactory* factory = QVChannelAffectedNodes_Factory::getInstance();
    auto first = own(factory->createChannel("Affected Objects", 1));
    auto second = own(factory->createChannel("Affected Objects", 2));
    // Read only after two channels exist, because both shared records are null until the first
    // channel is made.
    const QVChannelAffectedNodesInfo* info = QVChannelAffectedNodes::sharedInfo();
    const QVChannelAffectedNodesImpl* impl = QVChannelAffectedNodes::sharedImpl();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(impl, nullptr);

    QVChannelFolder folder(QVChannelFolder_Factory::getInstance(), "Behavior", 3);
    // This constructor takes the parent folder and no factory, yet the channel must report the
    // same singleton as those made through the factory.
    auto* inFolder = new QVChannelAffectedNodes("Affected Objects", &folder, 4, 0);
    EXPECT_EQ(inFolder->getParent(), &folder);
    EXPECT_EQ(inFolder->getFactory(), factory);
    EXPECT_EQ(getQVChannelAffectedNodes_FactoryBase(), factory);

    auto copy = own(factory->createChannelCopy(first.get(), 0));
    // The cast is needed for the braced list: all its elements must have the same type for the
    // loop to deduce one. The four channels cover creation by the factory, copying, and direct
    // construction in a folder.
    for (const QVChannelBase* base : {first.get(), second.get(), copy.get(), static_cast<QVChannelBase*>(inFolder)}) {
        const auto& channel = dynamic_cast<const QVChannel&>(*base);
        // Current and default records are both checked by address. Equal values in separate
        // objects would not pass.
        EXPECT_EQ(channel.getInfo(), info);
        EXPECT_EQ(channel.getDefaultInfo(), info);
        EXPECT_EQ(channel.getImpl(), impl);
        EXPECT_EQ(channel.getDefaultImpl(), impl);
    }
    // Asked again after the copy and the folder channel were made, to show that later channels did
    // not replace the shared records.
    EXPECT_EQ(QVChannelAffectedNodes::sharedInfo(), info);
    EXPECT_EQ(QVChannelAffectedNodes::sharedImpl(), impl);

    // Compared by value here, against a temporary built with the expected numbers, whereas the
    // checks above compare addresses.
    EXPECT_EQ(*info, QVChannelInfo(0.0, 4.0, 1.0, 1.0, 1.0, ""));
    EXPECT_EQ(info->order(), 100u);
    EXPECT_EQ(impl->order(), 100u);
    EXPECT_EQ(impl->getDefaultValue(), 0.0);
    EXPECT_EQ(impl->getOptions(), 0u);
    EXPECT_TRUE(impl->getFlag());
    // Casting the address gives null on a mismatch instead of throwing, so a prototype curve of
    // another class shows up as a plain test failure.
    EXPECT_NE(dynamic_cast<const QVCurveEnum*>(&impl->getCurvePrototype()), nullptr);
}

TEST(QVChannelAffectedNodes, OwnRecordsStillMakeTheSharedOnes)
{
    // Needs a new process because other tests make channels of this class, after which the shared
    // records are no longer null.
    expectInFreshProcess([] {
        std::string failures;
        // Returns at once, since the last check below could not show anything if the records
        // already existed. The explicit std::string gives both return statements the same type,
        // which the lambda's deduced return type requires.
        if (QVChannelAffectedNodes::sharedInfo() != nullptr || QVChannelAffectedNodes::sharedImpl() != nullptr)
            return std::string("shared records exist before the first channel\n");
        // Both records are declared before the channel. Locals are destroyed in reverse order, so
        // the channel goes first and does not outlive the records whose addresses it reports.
        const QVChannelInfo info(0, 10, 1, 0.1, 1, "px");
        const QVChannelImpl impl(new QVCurveDouble(0), 0, 1, true);
        QVChannelAffectedNodes channel(QVChannelAffectedNodes_Factory::getInstance(), "Affected Objects", 1, &impl,
                                       &info);
        // Compares addresses: the channel has to use the caller's object itself, not a copy with
        // equal values.
        if (channel.getInfo() != &info || channel.getDefaultInfo() != &info)
            failures += "the given info is not the channel's current and default info\n";
        if (channel.getImpl() != &impl || channel.getDefaultImpl() != &impl)
            failures += "the given implementation is not the channel's current and default one\n";
        // This channel does not use the shared records, yet constructing it must have made both of
        // them.
        if (QVChannelAffectedNodes::sharedInfo() == nullptr || QVChannelAffectedNodes::sharedImpl() == nullptr)
            failures += "the shared records were not made\n";
        return failures;
    });
}

TEST(QVChannelFactories, GetInstanceMakesTheSingletonOnceWithoutRegisteringIt)
{
    expectInFreshProcess([] {
        std::string failures;
        QVFactories& registry = QVFactories::getInstance();
        // All rows run in one child process, so each row also checks that the earlier ones did not
        // make its factory. The footage picker, for example, is made and registered two rows
        // before the object picker, its parent by identifier, whose _instance must still be null.
        for (const FactoryCase& row : factoryCases()) {
            const KWUUID classID(KWString(row.classID));
            const std::string name = row.name;
            // Has to come before the first call of row.instance(), which sets the variable.
            if (row.variable() != nullptr)
                failures += name + ": _instance set before first use\n";
            QVChannelFactory* made = row.instance();
            // The second call must answer the pointer of the first, and _instance must hold it
            // too.
            if (made == nullptr || row.variable() != made || row.instance() != made)
                failures += name + ": getInstance does not keep one instance in _instance\n";
            // Looked up before registerIt runs. Afterwards the identifier is expected to be found,
            // and the check would say nothing about getInstance.
            if (registry.findFactory(classID) != nullptr)
                failures += name + ": getInstance registered the factory\n";
            row.registerIt(registry);
            // A second factory object would show in one of two places: a changed _instance or
            // another pointer in the registry.
            if (row.variable() != made || registry.findFactory(classID) != made)
                failures += name + ": the registration did not reuse the existing instance\n";
        }
        return failures;
    });
}

TEST(QVChannelFactories, TheExportedAccessorsAnswerTheSingletons)
{
    expectInFreshProcess([] {
        std::string failures;
        if (QVChannelShape_Factory::_instance != nullptr)
            failures += "the shape channel factory is made before first use\n";
        // The accessor is called before any getInstance, so it has to make the singleton itself.
        QVChannelShape_Factory* shape = getQVChannelShape_FactoryBase();
        // The operands are evaluated from left to right. _instance is compared before getInstance
        // runs, so it is the accessor, not getInstance, that must have stored the object.
        if (shape == nullptr || shape != QVChannelShape_Factory::_instance || shape != QVChannelShape_Factory::getInstance())
            failures += "the shape accessor does not answer the one instance\n";
        if (QVFactories::getInstance().findFactory(QVChannelShape_Factory::kClassID) != nullptr)
            failures += "the shape accessor registered the factory\n";
        if (getQVChannelAffectedNodes_FactoryBase() != QVChannelAffectedNodes_Factory::getInstance())
            failures += "the affected-objects accessor does not answer the one instance\n";
        return failures;
    });
}

TEST(QVChannelFactories, ShapeChannelsBeforeTheRegistrationShareTheOneShapeFactory)
{
    expectInFreshProcess([] {
        std::string failures;
        QVFactories& registry = QVFactories::getInstance();
        if (registry.findFactory(QVChannelShape::kShapeFactoryID) != nullptr)
            failures += "the shape channel factory is registered before the start-up registration\n";
        // The shapes framework's own constructors, before any registration.
        QVChannelShape early(KWString("Outline"), nullptr, 7, 0);
        // Read from the variable, since getInstance would make a missing factory and hide that the
        // channel had not made it.
        QVFactory* shared = QVChannelShape_Factory::_instance;
        if (shared == nullptr)
            failures += "making a shape channel did not make the shape channel factory\n";
        if (early.getFactory() != shared)
            failures += "the early shape channel reports another factory than the shared one\n";
        // The null test keeps the child running if no factory was made, so the text collected so
        // far still reaches the parent.
        if (shared && shared->getClassID() != QVChannelShape::kShapeFactoryID)
            failures += "the shared factory has another identifier\n";
        if (registry.findFactory(QVChannelShape::kShapeFactoryID) != nullptr)
            failures += "making a shape channel registered the factory\n";
        // The registration adds that same instance, and later channels report it.
        registerBuiltInFactories(registry);
        // This runs the real registration of the built-in factories, not the helper of this test.
        // A registration that replaced the existing object would leave the early channel pointing
        // to a factory the registry does not know.
        if (registry.findFactory(QVChannelShape::kShapeFactoryID) != shared)
            failures += "the registration did not add the instance the shape channel uses\n";
        QVChannelShape late(KWString("Outline"), nullptr, 8, 0);
        if (late.getFactory() != shared)
            failures += "a shape channel made after the registration reports another factory\n";
        return failures;
    });
}

TEST(QVChannelFactories, RegistrationAddsTheInstanceThatGetInstanceAnswers)
{
    // Works on the registry of the running test process, so the singletons may already exist from
    // other tests. The checks hold either way, because they compare with the instance read just
    // before the registration.
    QVFactories& registry = QVFactories::getInstance();
    for (const FactoryCase& row : factoryCases()) {
        SCOPED_TRACE(row.name);
        QVChannelFactory* before = row.instance();
        row.registerIt(registry);
        EXPECT_EQ(row.variable(), before);
        EXPECT_EQ(row.instance(), before);
        // Looks the factory up under the identifier it reports itself, so the registry must answer
        // the same object that getInstance gives.
        EXPECT_EQ(registry.findFactory(before->getClassID()), before);
    }
}

} // namespace

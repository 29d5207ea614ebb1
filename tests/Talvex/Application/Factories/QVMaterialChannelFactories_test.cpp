/*
 * Checks a family of channel factories, and the channels they create and copy, against one static
 * table of expected identifiers and classes. A macro and a function template turn each table row
 * into plain function pointers, so the same loop body can run over unrelated factory types. The
 * table-driven tests walk those rows and name the current one in a trace, while two tests go
 * straight to particular constructors or to one factory. Channels come back as raw pointers and
 * are put into owning pointers, except where a parent folder takes them. The last test adds every
 * row to the process-wide registry before it asks about class relations; the other tests reach
 * factories without the registry.
 */
#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVFolderMaterialProperties_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/Factories/QVChannelMaterialMapTransform_Factory.h>
#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmitLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVChannelMaterialMapScale_Factory.h>
#include <Talvex/Application/Factories/QVChannelMaterialRoot_Factory.h>

#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVFolderMaterialProperties.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayer.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialDistressLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialEmitLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialRoot.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// One factory of the material model: how to reach it, the identifiers it must carry, whether its
// channel class is built with a flags word (which the factory passes as 0), and a test for the
// exact class of what it makes.
struct Member {
    // Holds the factory's name, suffix included. It labels failures and also selects the expected
    // channel name in the creation test, so its spelling matters beyond messages.
    std::string name;
    QVChannelFactory* (*getInstance)();
    // Reads the factory's static pointer directly, without going through the accessor, so that the
    // two can be compared.
    QVChannelFactory* (*storedInstance)();
    const char* classID;
    const char* parentID;
    bool builtWithFlagsWord;
    // True only for the very class of the row. An object of a derived class gives false, where a
    // dynamic_cast would accept it.
    bool (*isExactly)(const QVFactoryBase*);
};

// Builds one row. The lambdas capture nothing, so they convert to the plain function pointers in
// Member, and the two template arguments carry the types instead. The braces fill Member by
// position, so a field moved there must be moved here as well.
template <class Factory, class Channel>
Member member(const char* name, const char* classID, const char* parentID, bool builtWithFlagsWord)
{
    // The null test in the last lambda has to come before typeid, because typeid on a dereferenced
    // null pointer of a polymorphic type throws std::bad_typeid. With it, a factory that returned
    // null shows up as a failed check rather than an exception.
    return {name,
            []() -> QVChannelFactory* { return Factory::getInstance(); },
            []() -> QVChannelFactory* { return Factory::_instance; },
            classID,
            parentID,
            builtWithFlagsWord,
            [](const QVFactoryBase* object) { return object != nullptr && typeid(*object) == typeid(Channel); }};
}

// Derives the factory type and the row's name from the channel class. For example,
// QVMaterialPaintLayer gives member<QVMaterialPaintLayer_Factory, QVMaterialPaintLayer> with the
// name "QVMaterialPaintLayer_Factory". The remaining arguments pass through unchanged as class ID,
// parent ID and flags-word marker.
#define MEMBER(Channel, ...) member<Channel##_Factory, Channel>(#Channel "_Factory", __VA_ARGS__)

// Compared as text with the parentID column, so it must match the table's spelling exactly, upper
// case included.
constexpr const char* kChannelFolderID = "E7BF3809-2290-11D7-98E5-00039389B702";
// The same text as the class ID in the QVMaterialLayerSequenceFolder row. The last test uses it to
// pick out the rows that sit below that class.
constexpr const char* kLayerSequenceFolderID = "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9";

// In registration order.
const std::vector<Member>& members()
{
    // clang-format off
    static const std::vector<Member> table = {
        MEMBER(QVMaterialLayersFolder, "FCA4A883-80DF-4DAB-943A-0962BDB1AE75", "46C844A8-13D3-11D8-A438-000A95AF9F7E", false),
        MEMBER(QVMaterialDiffuseLayer, "564E9DB8-95F0-4598-8158-9BB77993BCA1", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialFinishLayer, "14C7A172-CA7C-43EF-B285-00854DE47BB3", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVFolderMaterialProperties, "66FC2D2F-BB3E-4407-9C8F-F0BD99C07138", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialEmissiveLayer, "CB5D69C9-B7B8-4625-80C2-7AD0C7BEBBFB", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialFlatLayer, "009FA201-2534-4135-89EC-0BEAE54EAADD", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialBumpMapLayer, "70F24EA3-7AB1-436B-86ED-D760321E8196", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialSpecularLayer, "906B5663-ADB4-4530-B6CA-13CCBD2B240E", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialFresnelLayer, "212B559F-563E-46BF-BC89-ECF9F3F365E3", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialDistressLayer, "F39E44A0-6D58-4E63-86A7-3B7695B57B41", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialPaintLayer, "D710FAA3-45EF-4A0E-A8C6-66CC5DE3DAAB", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialSubstanceLayer, "1C5986A3-4E96-46E0-8FA8-E92B03BA1AAF", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVChannelMaterialLayerMap, "D43807A6-C3DA-4765-A657-E51766C5849F", "FF72F558-29E2-11D8-AA42-000A95AFC10A", false),
        MEMBER(QVChannelMaterialMapTransform, "D93A6193-C334-4CE7-B6CC-0AA8293E8C87", "E7BF3809-2290-11D7-98E5-00039389B702", true),
        MEMBER(QVLayeredMaterialSequenceFolder, "03CE4D4F-0EA7-4B3B-9AF0-72A0E4A61AB7", "E7BF3809-2290-11D7-98E5-00039389B702", false),
        MEMBER(QVMaterialLayerSequenceFolder, "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", "E7BF3809-2290-11D7-98E5-00039389B702", true),
        MEMBER(QVMaterialDiffuseLayerSequenceFolder, "CC9ABF40-78A1-433C-9CB2-B55C0214EC42", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialSpecularLayerSequenceFolder, "8D1DE1B8-3348-40E8-942B-8BF9448B5F1D", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialEmissiveLayerSequenceFolder, "3A57634C-A036-4634-AC5B-FF9688A3F818", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialBumpMapLayerSequenceFolder, "F6FD9187-7FE7-43BF-A297-573B59F7381B", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialFresnelLayerSequenceFolder, "047BF83B-7513-420C-9A72-CD950BFF19BE", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialSubstanceLayerSequenceFolder, "F4C2C6EF-713F-4A18-AE98-7242C8B7F619", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialPaintLayerSequenceFolder, "7F795E40-DE94-4C7F-9E36-42C6CBD732BA", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialFinishLayerSequenceFolder, "754AE148-16FE-487C-BB4B-E00E503F3589", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialDistressLayerSequenceFolder, "FC639F7B-D58E-447A-9169-BD63BFECCE96", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVMaterialEmitLayerSequenceFolder, "F538FAE7-07F3-4245-BC04-8D19646B0000", "4A3B94F3-C0D3-4C7E-ADCE-5671404AD0E9", true),
        MEMBER(QVChannelMaterialMapScale, "BC45DC96-A79F-4B0E-8007-BC398ABFA24F", "B5736F35-28F1-11D7-BD19-00039389B702", false),
        MEMBER(QVChannelMaterialRoot, "41EEBC51-C674-41B5-B04C-A9DFAB353AB9", "3C902211-4465-11D7-887B-00039366FB58", false),
    };
    // clang-format on
    return table;
}

#undef MEMBER

// Takes ownership of what a factory's create call returned and narrows it to a channel. A null
// object gives an empty pointer and no failure, so callers that need a channel must check for one
// themselves.
std::unique_ptr<QVChannelBase> asChannel(QVFactoryBase* object)
{
    auto* channel = dynamic_cast<QVChannelBase*>(object);
    // Both sides are equal when object is null or when the cast worked; they differ only for an
    // object that is not a channel. EXPECT is used because gtest's ASSERT macros return without a
    // value and so do not compile in a function that returns one.
    EXPECT_EQ(channel != nullptr, object != nullptr);
    return std::unique_ptr<QVChannelBase>(channel);
}

// Asks for each factory twice and then reads the stored pointer, so it covers the single shared
// instance as well as the identifiers.
TEST(QVMaterialChannelFactories, EveryMemberCarriesItsIdentifiersAndTheHiddenFlag)
{
    ASSERT_EQ(members().size(), 28u);
    // Collects the class IDs to expose duplicates. If two rows shared an ID, the set would end
    // with 27 entries against 28 rows and the final comparison would fail.
    std::set<std::string> classIDs;
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        QVChannelFactory* factory = m.getInstance();
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(m.getInstance(), factory);
        EXPECT_EQ(m.storedInstance(), factory);
        EXPECT_EQ(factory->getClassID().getUTF8String(), m.classID);
        EXPECT_EQ(factory->getParentID().getUTF8String(), m.parentID);
        // Compares the whole flags word, so an extra bit fails just as a missing one does.
        EXPECT_EQ(factory->getFlags(), 1u);
        classIDs.insert(m.classID);
    }
    EXPECT_EQ(classIDs.size(), members().size());
}

// These answers do not depend on the row, which is why they are written as literals here and are
// not columns of the table.
TEST(QVMaterialChannelFactories, EveryMemberGivesTheCommonChannelFactoryAnswers)
{
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        QVChannelFactory* factory = m.getInstance();
        EXPECT_EQ(factory->description().toUTF8(), "Channel");
        EXPECT_EQ(factory->unlocalizedDescription().toUTF8(), "Channel");
        EXPECT_EQ(factory->manufacturer().toUTF8(), "Orvane");
        EXPECT_EQ(factory->version(), 1);
        EXPECT_EQ(factory->revision(), 0);
        EXPECT_TRUE(factory->getCategoryName().toUTF8().empty());
        EXPECT_TRUE(factory->getEnglishCategoryName().toUTF8().empty());
        EXPECT_TRUE(factory->getIconNameInternal().toUTF8().empty());
        EXPECT_TRUE(factory->getIconNameBWInternal().toUTF8().empty());
        EXPECT_TRUE(factory->getLibraryIconNameInternal().toUTF8().empty());
        EXPECT_EQ(factory->getIconIDInternal(), 0xFFFFFFFFu);
        // The bundle ID has to be an empty string and not null; the two checks keep these cases
        // apart.
        ASSERT_NE(factory->getBundleID(), nullptr);
        EXPECT_STREQ(factory->getBundleID(), "");

        // A real channel of the factory's own class, so the null results below cannot be put down
        // to a missing or unsuitable argument. It is freed at the end of each pass.
        auto channel = asChannel(factory->create("Instance source", 3));
        EXPECT_EQ(factory->createInstance(nullptr), nullptr);
        EXPECT_EQ(factory->createInstance(channel.get()), nullptr);
        EXPECT_EQ(factory->createChannelInstance(channel.get()), nullptr);
    }
}

// Runs both creation calls with the same name and ID, and expects equal channels from them.
TEST(QVMaterialChannelFactories, CreateMakesAChannelOfTheMemberClassWithoutParent)
{
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        QVChannelFactory* factory = m.getInstance();
        auto created = asChannel(factory->create("Layer", 4711));
        std::unique_ptr<QVChannelBase> viaChannel(factory->createChannel("Layer", 4711));
        // The list borrows raw pointers; the two owning pointers above stay in charge and outlive
        // the loop.
        for (const QVChannelBase* channel : {created.get(), viaChannel.get()}) {
            // Also covers null, for which isExactly returns false. It must stay fatal and first,
            // since the following lines dereference the channel.
            ASSERT_TRUE(m.isExactly(channel));
            EXPECT_EQ(channel->getFactory(), factory);
            // The emissive, finish, paint, distress and substance layers always carry their own names.
            const std::string name = m.name;
            // Matches the full factory name. QVMaterialPaintLayer_Factory therefore expects
            // "Paint" although "Layer" was passed in, while
            // QVMaterialPaintLayerSequenceFolder_Factory matches no branch and expects "Layer". A
            // new class that sets its own name needs a branch here.
            const char* expected = name == "QVMaterialEmissiveLayer_Factory"    ? "Emit"
                                   : name == "QVMaterialFinishLayer_Factory"    ? "Finish"
                                   : name == "QVMaterialPaintLayer_Factory"     ? "Paint"
                                   : name == "QVMaterialDistressLayer_Factory"  ? "Distress"
                                   : name == "QVMaterialSubstanceLayer_Factory" ? "Substance"
                                                                                : "Layer";
            EXPECT_EQ(channel->getName().toUTF8(), expected);
            EXPECT_EQ(channel->getID(), 4711u);
            EXPECT_EQ(channel->getParent(), nullptr);
        }
        EXPECT_TRUE(created->compare(viaChannel.get()));
        // The flags word the factory passes is 0: only the folder's own flag is set.
        if (m.builtWithFlagsWord) {
            // An exact comparison: kQVChannelFlagInHUD is expected as well, although the factory
            // passes no flags.
            EXPECT_EQ(created->getFlags(), kQVChannelFlagInHUD | kQVChannelFlagFolder);
        }
    }
}

// Makes four copies of one source by different routes and holds them all to the same expectations.
// The source is given a parent, an extra flag and, where it is not compound, a child, so that
// there is something to carry over or leave behind.
TEST(QVMaterialChannelFactories, CopyIsOfTheMemberClassWithoutParentWhateverTheCopyFlags)
{
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        QVChannelFactory* factory = m.getInstance();
        QVChannelFolder owner(nullptr, "Owner", 1);
        QVChannelBase* source = factory->createChannel("Source", 77);
        // From here the source belongs to the owner folder, so it is not put into an owning
        // pointer as the copies are. Having a parent is what gives the later null-parent check on
        // the copies its meaning.
        owner.push_back(source);
        // Plain folders copy their children; compound channels make their own.
        if (!source->isCompoundChannel())
            static_cast<QVChannelFolder*>(source)->push_back(new QVChannelFolder(nullptr, "Child", 78));
        // Set before any copy is made, so that finding it on a copy shows the flags were carried
        // over.
        source->setFlag(kQVChannelFlagLocked);

        // The flag words 0, 0x28 and 2, and clone() with none, must all lead to the same result.
        auto plain = asChannel(factory->createCopy(source, 0));
        auto fromPrototype = asChannel(factory->createCopy(source, 0x28));
        std::unique_ptr<QVChannelBase> viaChannel(factory->createChannelCopy(source, 2));
        std::unique_ptr<QVChannelBase> cloned(source->clone());
        for (const QVChannelBase* copy : {plain.get(), fromPrototype.get(), viaChannel.get(), cloned.get()}) {
            ASSERT_TRUE(m.isExactly(copy));
            EXPECT_EQ(copy->getParent(), nullptr);
            EXPECT_EQ(copy->getID(), 77u);
            EXPECT_TRUE(copy->testFlag(kQVChannelFlagLocked));
            EXPECT_TRUE(copy->compare(source));
        }
        // Copying must leave the source attached where it was.
        EXPECT_EQ(source->getParent(), &owner);
    }
}

// A factory must refuse to copy a source that is not of its own class, and answer with null
// instead of a channel of the wrong kind.
TEST(QVMaterialChannelFactories, CopyOfAForeignSourceIsNull)
{
    QVChannelFolder plainFolder(nullptr, "Plain", 5);
    const std::vector<Member>& table = members();
    // Each row is offered a channel from the row before it, wrapping round at the start: for i = 0
    // the index is (0 + 28 - 1) % 28 = 27, the last row. Adding the size first keeps the unsigned
    // index from going below zero. The pairs follow the table's order, so moving a per-kind
    // sequence folder directly before the base one would change what is tested.
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        QVChannelFactory* factory = table[i].getInstance();
        // A channel of the previous member, which is never of this member's class nor derived
        // from it (the base sequence folder precedes the per-kind ones).
        auto other = asChannel(table[(i + table.size() - 1) % table.size()].getInstance()->create("Other", 6));
        EXPECT_EQ(factory->createCopy(nullptr, 0), nullptr);
        EXPECT_EQ(factory->createChannelCopy(nullptr, 0), nullptr);
        EXPECT_EQ(factory->createChannelCopy(&plainFolder, 0), nullptr);
        EXPECT_EQ(factory->createCopy(other.get(), 0), nullptr);
    }
}

// Calls the constructors directly, because the factories pass 0 and so could not show whether a
// class keeps or drops the word it is given.
TEST(QVMaterialChannelFactories, FlagsWordOfTheFolderConstructors)
{
    constexpr std::uint64_t kLocked = kQVChannelFlagLocked;
    struct Case {
        const char* what;
        std::unique_ptr<QVChannelBase> channel;
        // Leaves out kQVChannelFlagInHUD, which the loop below adds for each case.
        std::uint64_t expectedFlags;
    };
    // A built-in array, because Case holds a unique_ptr and cannot be copied; a std::vector filled
    // from a braced list would need to copy its elements.
    Case cases[] = {
        {"base sequence folder ignores the flags",
         std::make_unique<QVMaterialLayerSequenceFolder>(nullptr, "S", 1, kLocked), kQVChannelFlagFolder},
        {"per-kind sequence folder ignores the flags",
         std::make_unique<QVMaterialDistressLayerSequenceFolder>(nullptr, "S", 2, kLocked), kQVChannelFlagFolder},
        {"map transform keeps the flags", std::make_unique<QVChannelMaterialMapTransform>(nullptr, "T", 3, kLocked),
         kQVChannelFlagFolder | kLocked},
    };
    // All three cases pass kLocked, but only the map transform is expected to show it: InHUD,
    // Folder and Locked, against InHUD and Folder for the two sequence folders.
    for (const Case& c : cases)
        EXPECT_EQ(c.channel->getFlags(), kQVChannelFlagInHUD | c.expectedFlags) << c.what;
}

// The material pointer belongs to one root and is not carried into a copy, so whoever copies a
// root has to set the material again.
TEST(QVMaterialChannelFactories, MaterialRootStartsAndCopiesWithoutMaterial)
{
    // Only its address is used, as a non-null value to recognise. It is declared before the
    // channels and so is destroyed after them.
    int standIn = 0;
    auto* material = reinterpret_cast<QVMaterialBase*>(&standIn); // only stored, never used
    QVChannelFactory* factory = QVChannelMaterialRoot_Factory::getInstance();
    std::unique_ptr<QVChannelBase> created(factory->createChannel("Root", 9));
    auto* root = dynamic_cast<QVChannelMaterialRoot*>(created.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getMaterial(), nullptr);
    root->setMaterial(material);
    // Confirms that the source really holds a material before it is copied; otherwise the null
    // expected from the copy would prove nothing.
    ASSERT_EQ(root->getMaterial(), material);

    std::unique_ptr<QVChannelBase> copied(factory->createChannelCopy(root, 0));
    auto* copy = dynamic_cast<QVChannelMaterialRoot*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMaterial(), nullptr);
}

// Checks lookup by class ID and the parent relations once the factories are registered.
TEST(QVMaterialChannelFactories, RegisteredMembersFormTheClassTree)
{
    QVFactories& registry = QVFactories::getInstance();
    // All rows are registered before the first query, so no check depends on whether a parent's
    // row comes before its children's.
    for (const Member& m : members())
        ASSERT_TRUE(registry.addFactory(m.getInstance())) << m.name;
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        QVChannelFactory* factory = m.getInstance();
        EXPECT_EQ(registry.findFactory(factory->getClassID()), factory);
        // Copied into a std::string so that the comparisons below are by text; comparing two const
        // char pointers would compare addresses.
        const std::string parent = m.parentID;
        if (parent == kLayerSequenceFolderID) {
            EXPECT_TRUE(factory->isKindOfClass(QVMaterialLayerSequenceFolder_Factory::kClassID));
        }
        // Covers direct and indirect descent. A diffuse sequence folder names the layer sequence
        // folder as its parent, and that one names the channel folder, so the answer needs two
        // steps up. Rows with some other parent get only the lookup check.
        if (parent == kLayerSequenceFolderID || parent == kChannelFolderID) {
            EXPECT_TRUE(factory->isKindOfClass(QVFactoryIDs::kChannelFolder));
        }
    }
    // The relation runs upwards only: the base class does not count as a kind of one of its
    // descendants.
    EXPECT_FALSE(QVMaterialLayerSequenceFolder_Factory::getInstance()->isKindOfClass(
        QVMaterialDiffuseLayerSequenceFolder_Factory::kClassID));
}

} // namespace

/*
 * Checks the two library channel factories, for folders and for interpolation mode channels,
 * through the interface they share. A table pairs each factory's accessor with the identifiers and
 * the channel type expected of it, and the first three tests run the same checks over both rows.
 * The copy tests then use the concrete factories, because the rules on parent, ID and wrong input
 * depend on the kind of channel. The last test asks for both singletons from several threads at
 * once.
 */
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnumInterpMode.h>
#include <paramlink/QVChannelEnumInterpMode_Factory.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <kernwell/KWUUID.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

struct Library {
    const char* name;
    // Kept as a callable, so that building the table makes no factory and a test can ask twice and
    // compare the two answers.
    std::function<QVChannelFactory*()> instance;
    const char* classID;
    const char* parentID;
    // A type_info cannot be copied, so the row refers to the one typeid yields, which lives until
    // the program ends.
    const std::type_info& channelType;
};

const Library kLibraries[] = {
    {"folder", [] { return QVChannelFolder_Factory::getInstance(); }, "e7bf3809-2290-11d7-98e5-00039389b702",
     "4b723ea5-2443-11d7-9c75-00039366fb58", typeid(QVChannelFolder)},
    {"interpolation mode", [] { return QVChannelEnumInterpMode_Factory::getInstance(); },
     "5170de44-5556-43f4-abbb-0ceffe5a34e5", "558f10b4-a1c0-11d7-9989-00039389b702", typeid(QVChannelEnumInterpMode)},
};

TEST(QVChannelFactories, LibraryFactoriesAreRegisteredSingletonsWithTheirIdentifiers)
{
    for (const Library& lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        QVChannelFactory* factory = lib.instance();
        // Has to stop the test, since the lines below call through the pointer.
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(lib.instance(), factory) << "one per process";
        EXPECT_EQ(factory->getClassID(), KWUUID::fromString(lib.classID).value());
        EXPECT_EQ(factory->getParentID(), KWUUID::fromString(lib.parentID).value());
        EXPECT_EQ(factory->getFlags(), 1u);
        // Nothing here adds the factory to the registry, so asking for the instance has to be
        // enough to make it findable by its class ID.
        EXPECT_EQ(QVFactories::getInstance().findFactory(factory->getClassID()), factory);
    }
}

TEST(QVChannelFactories, LibraryFactoriesAnswerTheChannelTable)
{
    for (const Library& lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        QVChannelFactory* factory = lib.instance();
        EXPECT_EQ(factory->description().toUTF8(), "Channel");
        EXPECT_EQ(factory->unlocalizedDescription().toUTF8(), "Channel");
        EXPECT_EQ(factory->manufacturer().toUTF8(), "Orvane");
        EXPECT_EQ(factory->version(), 1);
        EXPECT_EQ(factory->revision(), 0);
        EXPECT_EQ(factory->getCategoryName().toUTF8(), "");
        EXPECT_EQ(factory->getEnglishCategoryName().toUTF8(), "");
        EXPECT_EQ(factory->getIconNameInternal().toUTF8(), "");
        EXPECT_EQ(factory->getIconNameBWInternal().toUTF8(), "");
        EXPECT_EQ(factory->getLibraryIconNameInternal().toUTF8(), "");
        EXPECT_STREQ(factory->getBundleID(), "");
        // The largest 32-bit unsigned value, the same as -1 converted to that type.
        EXPECT_EQ(factory->getIconIDInternal(), 4294967295u);
    }
}

TEST(QVChannelFactories, CreateMakesAChannelOfTheClassWithNameAndID)
{
    for (const Library& lib : kLibraries) {
        SCOPED_TRACE(lib.name);
        QVChannelFactory* factory = lib.instance();
        // The caller owns the new channel: it has no parent folder that would delete it.
        std::unique_ptr<QVChannelBase> channel(factory->createChannel("Made", 321));
        ASSERT_NE(channel, nullptr);
        // typeid gives the dynamic type when applied to an object, not to a pointer, hence the
        // reference.
        const QVChannelBase& channelRef = *channel;
        EXPECT_EQ(typeid(channelRef), lib.channelType);
        EXPECT_EQ(channel->getName().toUTF8(), "Made");
        EXPECT_EQ(channel->getID(), 321u);
        EXPECT_EQ(channel->getParent(), nullptr);
        EXPECT_EQ(channel->getFactory(), factory);
        std::unique_ptr<QVFactoryBase> viaCreate(factory->create("Other", 5));
        // create() returns the general factory base type, so a cast is needed to reach the
        // channel's methods. viaCreate keeps the ownership.
        auto* other = dynamic_cast<QVChannelBase*>(viaCreate.get());
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(typeid(*other), lib.channelType);
        EXPECT_EQ(other->getID(), 5u);
        // Neither instance method makes anything, even when given a valid channel of the factory's
        // own class.
        EXPECT_EQ(factory->createInstance(other), nullptr);
        EXPECT_EQ(factory->createChannelInstance(other), nullptr);
    }
    std::unique_ptr<QVChannelBase> folder(QVChannelFolder_Factory::getInstance()->createChannel("F", 1));
    EXPECT_EQ(folder->getFlags(), kQVChannelFlagInHUD | kQVChannelFlagFolder) << "flags 0 besides the folder mark";
}

TEST(QVChannelFactories, FolderCopyHasNoParentAndIgnoresTheID)
{
    // The prototype sits in a folder and has a child, so the test can tell what a copy takes along
    // (ID 10, flags, the child with ID 11) from what it drops (the parent).
    QVChannelFolder_Factory* factory = QVChannelFolder_Factory::getInstance();
    QVChannelFolder root(factory, "Root", 1);
    auto* prototype = new QVChannelFolder(factory, "Prototype", &root, 10, 0x10);
    // The constructor hands the new channel to its parent folder, which deletes it later, so no
    // pointer is kept.
    new QVChannelDouble(0.5, "Child", prototype, 11, 0);

    std::unique_ptr<QVChannelBase> copy(factory->createChannelCopy(prototype, 777));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getID(), 10u) << "the ID argument is not applied";
    EXPECT_EQ(copy->getFlags(), prototype->getFlags());
    auto* folderCopy = dynamic_cast<QVChannelFolder*>(copy.get());
    ASSERT_NE(folderCopy, nullptr);
    ASSERT_EQ(folderCopy->getNumberOfChildren(), 1u);
    EXPECT_EQ(folderCopy->getChild(0)->getID(), 11u);
    EXPECT_EQ(root.getNumberOfChildren(), 1u) << "the prototype's folder is untouched";

    // The general entry point has to follow the same rules: 888 is ignored and the ID stays 10.
    std::unique_ptr<QVFactoryBase> viaCreateCopy(factory->createCopy(prototype, 888));
    auto* second = dynamic_cast<QVChannelFolder*>(viaCreateCopy.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_EQ(second->getID(), 10u);

    // A channel of another class and a null source both give null, so callers have to check the
    // result.
    QVChannelDouble notAFolder("D", nullptr, 3, 0);
    EXPECT_EQ(factory->createChannelCopy(&notAFolder, 0), nullptr);
    EXPECT_EQ(factory->createChannelCopy(nullptr, 0), nullptr);
    EXPECT_EQ(factory->createCopy(nullptr, 0), nullptr);
}

TEST(QVChannelFactories, InterpolationModeCopyKeepsItsItemsAndValue)
{
    QVChannelEnumInterpMode_Factory* factory = QVChannelEnumInterpMode_Factory::getInstance();
    QVChannelFolder root(nullptr, "Root", 1);
    // The item string splits at the semicolon: "A;B" gives two items, and the value 1 has to
    // survive the copy along with them.
    auto* mode = new QVChannelEnumInterpMode(1, "A;B", "Mode", &root, 4, 0);
    std::unique_ptr<QVChannelBase> copy(factory->createChannelCopy(mode, 99));
    auto* typed = dynamic_cast<QVChannelEnumInterpMode*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->getParent(), nullptr);
    EXPECT_EQ(typed->getID(), 4u);
    EXPECT_EQ(typed->getNumberOfStrings(), 2u);
    EXPECT_EQ(typed->getValueAsUint(kCMTimeZero), 1u);
    QVChannelDouble other("D", nullptr, 3, 0);
    EXPECT_EQ(factory->createChannelCopy(&other, 0), nullptr);
}

TEST(QVChannelFactories, ConcurrentFirstUseMakesOneFactory)
{
    // Whichever thread asks first makes the factory; the rest get the same.
    std::vector<QVChannelFactory*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run. Each
    // thread writes its own element of a vector that is not resized, so no lock is needed.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            // Both branches of the conditional need one common type, hence the casts to the base.
            seen[i] = i % 2 ? static_cast<QVChannelFactory*>(QVChannelFolder_Factory::getInstance())
                            : static_cast<QVChannelFactory*>(QVChannelEnumInterpMode_Factory::getInstance());
        });
    // Joining first makes the threads' writes visible to the comparison below.
    for (std::thread& t : threads)
        t.join();
    // Slots 0 and 1 serve as references for the even and odd threads: slot 6 is compared with slot
    // 0, slot 7 with slot 1.
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i % 2]);
}

} // namespace

// The Behaviors category of the library: one entry per registered behaviour
// factory that the library may show, grouped in folders by category, named
// and described by the factory.

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Library/QVBehaviorLibEntry.h>
#include <Talvex/Library/QVLibraryEntry.h>

#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace behaviorlibentrytest {
namespace {

const KWUUID kBehaviorClass(0x6ba535fe, 0xf69c11d6, 0x96f70003, 0x93670732);

/// A behaviour factory of the test's own whose texts are given; it makes no
/// behaviours (the tree never asks it to).
class TextFactory : public QVBehaviorFactory {
public:
    TextFactory(std::uint32_t n, const KWUUID& parent, std::uint32_t flags, std::string description,
                std::string longText, std::string english, std::string localized)
        : QVBehaviorFactory(KWUUID(0x7e5b0000 + n, 0, 0, 0x11b), parent, flags, KWUUID()),
          _description(std::move(description)), _long(std::move(longText)), _english(std::move(english)),
          _localized(std::move(localized))
    {
    }
    QVBehavior* createBehavior(const KWString&, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorCopy(QVBehavior*, std::uint32_t) override { return nullptr; }
    QVBehavior* createBehaviorInstance(QVBehavior*) override { return nullptr; }
    KWString description() const override { return KWString(_description); }
    KWString longDescription() const override { return KWString(_long); }
    KWString getEnglishCategoryName() const override { return KWString(_english); }
    KWString getCategoryName() const override { return KWString(_localized); }

private:
    std::string _description, _long, _english, _localized;
};

const QVLibraryEntry* childNamed(const QVLibraryEntry& folder, const std::string& name)
{
    for (const auto& child : folder.getDescendants())
        if (child->getName() == name)
            return child.get();
    return nullptr;
}

TEST(QVBehaviorLibEntry, EachShownBehaviourFactoryIsAnEntryInTheFolderOfItsCategory)
{
    QVFactories& registry = QVFactories::getInstance();
    registerBuiltInFactories(registry);
    ASSERT_NE(registry.findFactory(kBehaviorClass), nullptr);

    std::vector<std::unique_ptr<TextFactory>> own;
    own.push_back(std::make_unique<TextFactory>(1, kBehaviorClass, 0, "Nudge", "Moves a little.\nThen stops.",
                                                "Test Moves", "Petits mouvements"));
    own.push_back(std::make_unique<TextFactory>(2, kBehaviorClass, 0, "Shove", "Moves a lot.", "Test Moves",
                                                "Petits mouvements"));
    // Bit 0 of the flag word keeps a factory out of the library, whatever
    // its other bits.
    own.push_back(std::make_unique<TextFactory>(3, kBehaviorClass, 0x3, "Hidden Push", "Never listed.",
                                                "Test Moves", "Petits mouvements"));
    own.push_back(std::make_unique<TextFactory>(4, kBehaviorClass, 0x2, "Drift", "Floats away.", "Test Drifts",
                                                "Derives"));
    // A factory of the behaviour kind two levels down is listed too.
    own.push_back(std::make_unique<TextFactory>(5, own[1]->getClassID(), 0, "Hard Shove", "Moves even more.",
                                                "Test Drifts", "Derives"));
    for (const auto& factory : own)
        ASSERT_TRUE(registry.addFactory(factory.get()));

    QVLibraryEntry root(nullptr, "Behaviors.localized");
    QVBehaviorLibEntry::buildTreeWithRoot(&root);

    const QVLibraryEntry* moves = childNamed(root, "Test Moves.localized");
    const QVLibraryEntry* drifts = childNamed(root, "Test Drifts.localized");
    ASSERT_NE(moves, nullptr);
    ASSERT_NE(drifts, nullptr);
    EXPECT_EQ(moves->getDisplayName(), "Petits mouvements");
    EXPECT_EQ(drifts->getDisplayName(), "Derives");

    struct Case {
        const QVLibraryEntry* folder;
        const char* name;
        const char* description;
        const TextFactory* factory;
    } cases[] = {
        {moves, "Nudge", "Moves a little.\nThen stops.", own[0].get()},
        {moves, "Shove", "Moves a lot.", own[1].get()},
        {drifts, "Drift", "Floats away.", own[3].get()},
        {drifts, "Hard Shove", "Moves even more.", own[4].get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVLibraryEntry* entry = childNamed(*c.folder, c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(dynamic_cast<const QVBehaviorLibEntry*>(entry), nullptr);
        EXPECT_EQ(entry->getDescription(), c.description);
        EXPECT_EQ(entry->getFactoryID(), c.factory->getClassID());
    }
    EXPECT_EQ(moves->getDescendants().size(), 2u) << "the hidden factory is left out";
    EXPECT_EQ(drifts->getDescendants().size(), 2u);
    for (const auto& folder : root.getDescendants())
        EXPECT_EQ(childNamed(*folder, "Hidden Push"), nullptr) << folder->getName();

    for (const auto& factory : own)
        registry.removeFactory(factory.get());
}

} // namespace
} // namespace behaviorlibentrytest

namespace behaviorlibentrytest {
namespace {

/// A behaviour factory whose unlocalised description is given.
class NamedFactory : public TextFactory {
public:
    NamedFactory(std::uint32_t n, std::string unlocalized, std::string longText)
        : TextFactory(n, kBehaviorClass, 0, unlocalized + " (shown)", std::move(longText), "Test Names", "Noms"),
          _unlocalized(std::move(unlocalized))
    {
    }
    KWString unlocalizedDescription() const override { return KWString(_unlocalized); }

private:
    std::string _unlocalized;
};

// The preview a behaviour entry looks for is named after its factory's
// unlocalised description: seven descriptions by the map, any other without
// a final " Behavior"; the description lines are the description's lines,
// each with its line break.
TEST(QVBehaviorLibEntry, PreviewNamesFollowTheMapOrDropAFinalBehaviorAndLinesKeepTheirBreaks)
{
    struct Case {
        const char* unlocalized;
        const char* preview;
    };
    const Case cases[] = {
        {"Channel Behavior", "Parameter Behavior"},
        {"Generic Behavior", "Custom"},
        {"Viscous Drag Behavior", "Drag"},
        {"Vortex Around Behavior", "Orbit Around"},
        {"Replicator Sequence Behavior", "Sequence Replicator"},
        {"Text Sequence Behavior", "Sequence Text"},
        {"Text Credit Scroll Behavior", "Scroll Text"},
        {"Spin Behavior", "Spin"},
        {"Throw", "Throw"},
        {"Behavior Spin", "Behavior Spin"},
        {"Spin Behavior Behavior", "Spin Behavior Behavior"}, // the first " Behavior" is not at the end
        {"Spin Behaviors", "Spin Behaviors"},
    };
    QVFactories& registry = QVFactories::getInstance();
    registerBuiltInFactories(registry);
    std::uint32_t n = 100;
    for (const Case& c : cases) {
        NamedFactory factory(n++, c.unlocalized, "");
        ASSERT_TRUE(registry.addFactory(&factory));
        QVBehaviorLibEntry entry(nullptr, factory.description().toUTF8(), &factory);
        EXPECT_EQ(entry.getPreviewName(), c.preview) << c.unlocalized;
        registry.removeFactory(&factory);
    }
    // Without a behaviour factory the entry's own name.
    QVBehaviorLibEntry none(nullptr, "Lonely Behavior", nullptr);
    EXPECT_EQ(none.getPreviewName(), "Lonely Behavior");
    EXPECT_FALSE(none.shouldBeArchived());

    NamedFactory lines(200, "Lines Behavior", "");
    ASSERT_TRUE(registry.addFactory(&lines));
    QVBehaviorLibEntry entry(nullptr, "Lines", &lines);
    entry.setDescription("First line\nSecond line", false);
    EXPECT_EQ(entry.getDescriptionLine2(), "First line\n");
    EXPECT_EQ(entry.getDescriptionLine3(), "Second line");
    EXPECT_EQ(entry.getDescriptionLine4(), "");
    EXPECT_EQ(entry.getDescriptionLine5(), "");
    EXPECT_EQ(entry.getDescriptionLine(0), "");
    // The base's preview type stands when it names one (a behaviour's
    // default movie, once the registry knows the behaviour kind); without one
    // the two live kinds below preview live.
    EXPECT_EQ(entry.getPreviewType(), entry.QVLibraryEntry::getPreviewType());
    registry.removeFactory(&lines);
    std::uint32_t live = 300;
    for (const KWUUID& kind : {KWUUID(0x6e9391bf, 0xadb411d8, 0x8785000a, 0x9598188a),
                               KWUUID(0x000c6949, 0x0a4211d8, 0x806e000a, 0x95a6b5a8)}) {
        TextFactory factory(live++, kind, 0, "Live", "", "Test Names", "Noms");
        ASSERT_TRUE(registry.addFactory(&factory));
        QVBehaviorLibEntry shown(nullptr, "Live", &factory);
        EXPECT_EQ(shown.getPreviewType(), 4);
        registry.removeFactory(&factory);
    }
}

} // namespace
} // namespace behaviorlibentrytest

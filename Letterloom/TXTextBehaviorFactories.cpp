// Registers the factories of the type-on, crawl, scroll and tracking behaviours
// and of the text layer's built-in motion-to-forces behaviour.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <Letterloom/TXCrawlLeftBehavior.h>
#include <Letterloom/TXCrawlRightBehavior.h>
#include <Letterloom/TXScrollDownBehavior.h>
#include <Letterloom/TXScrollUpBehavior.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextMoToFoBehavior.h>
#include <Letterloom/TXTextTrackingBehavior.h>
#include <Letterloom/TXTypeOnBehavior.h>

#include <Talvex/Application/QVCoreFactory.h>

#include <paramlink/QVFactories.h>

#include <memory>

namespace {

// The channel behaviour factory, parent of every text behaviour's.
constexpr KWUUID kTxChannelBehaviorFactoryID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u};

// Makes behaviours of one class: new ones finished, copies by the copying
// constructor (null for a source of another class).
template <class Behavior>
class TXTextBehaviorFactory final : public QVCoreBehaviorFactory<QVChannelBehaviorFactory> {
public:
    // Behavior must offer a static kFactoryID. The factory is known by that identifier, so it has
    // to differ between the classes registered below.
    explicit TXTextBehaviorFactory(const QVCoreFactoryTexts& texts)
        : QVCoreBehaviorFactory<QVChannelBehaviorFactory>(texts, Behavior::kFactoryID, kTxChannelBehaviorFactoryID, 0)
    {
    }

    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override
    {
        // The unique_ptr owns the behaviour while finishInitializing runs, so an exception there
        // does not leak it; release then hands it to the caller.
        auto made = std::make_unique<Behavior>(this, name, objectID);
        made->finishInitializing();
        return made.release();
    }

    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override
    {
        // A null source fails the cast too and gives null. An object of a class derived from
        // Behavior passes it, but the copy made is a plain Behavior. Copies do not go through
        // finishInitializing here, unlike new behaviours.
        auto* from = dynamic_cast<Behavior*>(source);
        return from ? new Behavior(*from, copyFlags) : nullptr;
    }
};

// The simulation system's motion-to-forces factory, parent of the text one,
// and the scene-node type both apply to.
constexpr KWUUID kTxSimSystemMoToFoFactoryID{0x61922618u, 0xC7BC11D8u, 0x842E000Au, 0x95B0025Au};
constexpr KWUUID kTxTransformNodeID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u};

// Makes the text layer's built-in motion-to-forces behaviour. Like its
// parent it is left out of the library (hidden) and hands new behaviours out
// as their constructor leaves them.
class TXTextMoToFoBehaviorFactory final : public QVCoreBehaviorFactory<QVBehaviorFactory> {
public:
    // The identifier comes from TXTextLayout, not from the behaviour class, so the layer and this
    // factory agree on one constant for the built-in behaviour.
    explicit TXTextMoToFoBehaviorFactory(const QVCoreFactoryTexts& texts)
        : QVCoreBehaviorFactory<QVBehaviorFactory>(texts, TXTextLayout::kMotionToForcesBehaviorID,
                                                   kTxSimSystemMoToFoFactoryID, QVFactory::kHidden,
                                                   kTxTransformNodeID)
    {
    }

    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override
    {
        return new TXTextMoToFoBehavior(this, name, objectID);
    }

    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override
    {
        // The same rule as in the template above: null for a null source or one of another class,
        // otherwise a new object that the caller receives as a bare pointer.
        auto* from = dynamic_cast<TXTextMoToFoBehavior*>(source);
        return from ? new TXTextMoToFoBehavior(*from, copyFlags) : nullptr;
    }
};

// The static belongs to one instantiation, so the template argument alone decides which factory is
// used. The texts count on the first call for a class; a later call with other texts for the same
// class gets the factory already made and ignores them.
template <class Behavior>
void txAddBehaviorFactory(QVFactories& registry, const QVCoreFactoryTexts& texts)
{
    // One factory per class for the process; registering again re-adds it.
    static auto* factory = new TXTextBehaviorFactory<Behavior>(texts);
    registry.addFactory(factory);
}

// Shared by the six text behaviours so that they carry one category key. Being constexpr, it has
// its value before the text tables below are initialised.
constexpr const char* kTxCategory = "Text Behavior Category";

// The first three fields are keys for localised text, while englishCategory is the plain English
// word. This table and those after it have static storage, so they outlive any registration call
// that is handed a reference to them.
const QVCoreFactoryTexts kTxTypeOnTexts{.descriptionKey = "Text Type On Behavior",
                                        .longDescriptionKey = "Text Type On Behavior Desc",
                                        .categoryKey = kTxCategory,
                                        .englishCategory = "Text"};
const QVCoreFactoryTexts kTxCrawlLeftTexts{.descriptionKey = "Text Crawl Left Behavior",
                                           .longDescriptionKey = "Text Crawl Left Behavior Desc",
                                           .categoryKey = kTxCategory,
                                           .englishCategory = "Text"};
const QVCoreFactoryTexts kTxCrawlRightTexts{.descriptionKey = "Text Crawl Right Behavior",
                                            .longDescriptionKey = "Text Crawl Right Behavior Desc",
                                            .categoryKey = kTxCategory,
                                            .englishCategory = "Text"};
const QVCoreFactoryTexts kTxScrollUpTexts{.descriptionKey = "Text Scroll Up Behavior",
                                          .longDescriptionKey = "Text Scroll Up Behavior Desc",
                                          .categoryKey = kTxCategory,
                                          .englishCategory = "Text"};
const QVCoreFactoryTexts kTxScrollDownTexts{.descriptionKey = "Text Scroll Down Behavior",
                                            .longDescriptionKey = "Text Scroll Down Behavior Desc",
                                            .categoryKey = kTxCategory,
                                            .englishCategory = "Text"};
const QVCoreFactoryTexts kTxTrackingTexts{.descriptionKey = "Text Tracking Behavior",
                                          .longDescriptionKey = "Text Tracking Behavior Desc",
                                          .categoryKey = kTxCategory,
                                          .englishCategory = "Text"};

// Unlike the tables above, this one names the simulations category, and its descriptions are keyed
// for the simulation system's behaviour.
const QVCoreFactoryTexts kTxMoToFoTexts{.descriptionKey = "Sim System Motion To Forces Behavior",
                                       .longDescriptionKey = "Sim System Motion To Forces Behavior Desc",
                                       .categoryKey = "Simulations Behavior Category",
                                       .englishCategory = "Simulations"};

} // namespace

// Nothing ties a class to its texts except the pairing in these calls: a crossed pair would
// compile and show one behaviour under another's name. A second call of the function adds the same
// seven factories again and makes no new ones.
void txRegisterTextBehaviorFactories(QVFactories& registry)
{
    txAddBehaviorFactory<TXTypeOnBehavior>(registry, kTxTypeOnTexts);
    txAddBehaviorFactory<TXCrawlLeftBehavior>(registry, kTxCrawlLeftTexts);
    txAddBehaviorFactory<TXCrawlRightBehavior>(registry, kTxCrawlRightTexts);
    txAddBehaviorFactory<TXScrollUpBehavior>(registry, kTxScrollUpTexts);
    txAddBehaviorFactory<TXScrollDownBehavior>(registry, kTxScrollDownTexts);
    txAddBehaviorFactory<TXTextTrackingBehavior>(registry, kTxTrackingTexts);
    // Made by hand because txAddBehaviorFactory can only build the template factory, while this
    // behaviour needs another base, another parent and the hidden flag. The static gives it the
    // same single instance for the process.
    static auto* moToFo = new TXTextMoToFoBehaviorFactory(kTxMoToFoTexts);
    registry.addFactory(moToFo);
}

// Registers the factories of the type-on, crawl, scroll and tracking behaviours.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <Letterloom/TXCrawlLeftBehavior.h>
#include <Letterloom/TXCrawlRightBehavior.h>
#include <Letterloom/TXScrollDownBehavior.h>
#include <Letterloom/TXScrollUpBehavior.h>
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
    explicit TXTextBehaviorFactory(const QVCoreFactoryTexts& texts)
        : QVCoreBehaviorFactory<QVChannelBehaviorFactory>(texts, Behavior::kFactoryID, kTxChannelBehaviorFactoryID, 0)
    {
    }

    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override
    {
        auto made = std::make_unique<Behavior>(this, name, objectID);
        made->finishInitializing();
        return made.release();
    }

    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override
    {
        auto* from = dynamic_cast<Behavior*>(source);
        return from ? new Behavior(*from, copyFlags) : nullptr;
    }
};

template <class Behavior>
void txAddBehaviorFactory(QVFactories& registry, const QVCoreFactoryTexts& texts)
{
    // One factory per class for the process; registering again re-adds it.
    static auto* factory = new TXTextBehaviorFactory<Behavior>(texts);
    registry.addFactory(factory);
}

constexpr const char* kTxCategory = "Text Behavior Category";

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

} // namespace

void txRegisterTextBehaviorFactories(QVFactories& registry)
{
    txAddBehaviorFactory<TXTypeOnBehavior>(registry, kTxTypeOnTexts);
    txAddBehaviorFactory<TXCrawlLeftBehavior>(registry, kTxCrawlLeftTexts);
    txAddBehaviorFactory<TXCrawlRightBehavior>(registry, kTxCrawlRightTexts);
    txAddBehaviorFactory<TXScrollUpBehavior>(registry, kTxScrollUpTexts);
    txAddBehaviorFactory<TXScrollDownBehavior>(registry, kTxScrollDownTexts);
    txAddBehaviorFactory<TXTextTrackingBehavior>(registry, kTxTrackingTexts);
}

/*
 * Creates TXSequenceBehavior objects, new or copied, and runs finishInitializing on each before
 * handing it out, so a caller gets a behavior that is ready for use.
 */
#include <Letterloom/TXSequenceBehavior_Factory.h>

#include <Letterloom/TXSequenceBehavior.h>

namespace {

const QVCoreFactoryTexts kTXSequenceTexts{
    .descriptionKey = "Text Sequence Behavior",
    .longDescriptionKey = "Text Sequence Behavior Desc",
    .categoryKey = "Text Behavior Category",
    .englishCategory = "Text",
};

} // namespace

TXSequenceBehavior_Factory* TXSequenceBehavior_Factory::_instance = nullptr;

TXSequenceBehavior_Factory::TXSequenceBehavior_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                       std::uint32_t flags)
    : QVCoreBehaviorFactory<QVChannelBehaviorFactory>(kTXSequenceTexts, classID, parentID, flags)
{
}

TXSequenceBehavior_Factory::~TXSequenceBehavior_Factory() = default;

QVBehavior* TXSequenceBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    auto* behavior = new TXSequenceBehavior(this, name, objectID);
    // Called after the constructor has returned, so virtual calls made inside it reach the
    // overrides of TXSequenceBehavior.
    behavior->finishInitializing();
    return behavior;
}

QVBehavior* TXSequenceBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    // The cast gives null for a null source as well as for another kind of behavior, so nothing is
    // allocated in either case.
    auto* from = dynamic_cast<TXSequenceBehavior*>(source);
    if (!from)
        return nullptr;
    auto* copy = new TXSequenceBehavior(*from, copyFlags);
    copy->finishInitializing();
    return copy;
}

/*
 * Makes first-generation text sequence behaviours, new ones from a name and an object ID and
 * copies through the copying constructor, and in both cases hands the caller a raw pointer to take
 * over.
 */
#include <Letterloom/TXTextSequenceBehavior_Factory.h>

#include <Letterloom/TXTextSequenceBehavior.h>

#include <memory>

namespace {

const QVCoreFactoryTexts kTXTextSequenceTexts{
    .descriptionKey = "Text Old Sequence Behavior",
    .longDescriptionKey = "Text Old Sequence Behavior Desc",
    .categoryKey = "Text Behavior Category",
    .englishCategory = "Text",
};

} // namespace

TXTextSequenceBehavior_Factory* TXTextSequenceBehavior_Factory::_instance = nullptr;

TXTextSequenceBehavior_Factory::TXTextSequenceBehavior_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                               std::uint32_t flags)
    : QVCoreBehaviorFactory<QVChannelBehaviorFactory>(kTXTextSequenceTexts, classID, parentID, flags)
{
}

TXTextSequenceBehavior_Factory::~TXTextSequenceBehavior_Factory() = default;

QVBehavior* TXTextSequenceBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // The unique_ptr holds the behaviour until release(), so an exception thrown by
    // finishInitializing destroys it instead of leaking it.
    auto made = std::make_unique<TXTextSequenceBehavior>(this, name, objectID);
    made->finishInitializing();
    return made.release();
}

QVBehavior* TXTextSequenceBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    // A null source also gives a null result, since dynamic_cast of a null pointer yields null.
    auto* from = dynamic_cast<TXTextSequenceBehavior*>(source);
    return from ? new TXTextSequenceBehavior(*from, copyFlags) : nullptr;
}

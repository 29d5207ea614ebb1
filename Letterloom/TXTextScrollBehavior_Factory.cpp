/*
 * Creates scroll behaviours, either new ones or copies of existing ones, and both routes end in
 * the behaviour's copy constructor, which applies the slider settings.
 */
#include <Letterloom/TXTextScrollBehavior_Factory.h>

#include <Letterloom/TXTextScrollBehavior.h>

#include <memory>

namespace {

const QVCoreFactoryTexts kTXTextScrollTexts{
    .descriptionKey = "Text Scroll Behavior",
    .longDescriptionKey = "Text Scroll Behavior Desc",
    .categoryKey = "Text Behavior Category",
    .englishCategory = "Text",
};

} // namespace

TXTextScrollBehavior_Factory* TXTextScrollBehavior_Factory::_instance = nullptr;

TXTextScrollBehavior_Factory::TXTextScrollBehavior_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                           std::uint32_t flags)
    : QVCoreBehaviorFactory<QVChannelBehaviorFactory>(kTXTextScrollTexts, classID, parentID, flags)
{
}

TXTextScrollBehavior_Factory::~TXTextScrollBehavior_Factory() = default;

QVBehavior* TXTextScrollBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    // The plain behaviour is the prototype; the copy carries the sliders.
    auto plain = std::make_unique<TXTextScrollBehavior>(this, name, objectID);
    // The prototype is finished before it is copied, and is destroyed when the function returns.
    plain->finishInitializing();
    // Owned by the unique_ptr until release, so an exception in finishInitializing frees it;
    // afterwards the caller holds the raw pointer.
    auto made = std::make_unique<TXTextScrollBehavior>(*plain, 0);
    made->finishInitializing();
    return made.release();
}

QVBehavior* TXTextScrollBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    // A null source or a behaviour of another type gives null.
    auto* from = dynamic_cast<TXTextScrollBehavior*>(source);
    return from ? new TXTextScrollBehavior(*from, copyFlags) : nullptr;
}

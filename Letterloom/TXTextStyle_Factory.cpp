/*
 * Makes new text styles and copies of existing ones through a single shared factory. The general
 * create and createCopy forward to the style-typed versions, where the objects are constructed, so
 * a change to construction belongs there.
 */
#include <Letterloom/TXTextStyle_Factory.h>

#include <Letterloom/TXTextStyle.h>

#include <mutex>

namespace {

const QVCoreFactoryTexts kTXTextStyleTexts{
    .descriptionKey = "Text Style Name",
};

// The style base's factory, parent of the text style's.
constexpr KWUUID kTxsStyleFactoryID{0xFB144EAAu, 0xAD3111D7u, 0xAAFE0003u, 0x93833F6Au};

} // namespace

TXTextStyle_Factory* TXTextStyle_Factory::_instance = nullptr;

TXTextStyle_Factory* TXTextStyle_Factory::getInstance()
{
    static std::mutex made;
    // Held over both the test and the assignment, so two threads calling at once cannot each make
    // a factory.
    std::lock_guard<std::mutex> lock(made);
    // Tests the public pointer, so a factory already stored there is returned and no second one is
    // made.
    if (!_instance)
        _instance = new TXTextStyle_Factory(TXTextStyle::kFactoryID, kTxsStyleFactoryID, 0);
    return _instance;
}

TXTextStyle_Factory::TXTextStyle_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVStyleFactory>(kTXTextStyleTexts, classID, parentID, flags)
{
}

TXTextStyle_Factory::~TXTextStyle_Factory() = default;

QVFactoryBase* TXTextStyle_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createStyle(name, objectID);
}

QVFactoryBase* TXTextStyle_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    // A null source or one that is not a QVStyle becomes null here, and createStyleCopy then
    // returns null for it.
    return createStyleCopy(dynamic_cast<QVStyle*>(source), copyFlags);
}

QVFactoryBase* TXTextStyle_Factory::createInstance(QVFactoryBase*) { return nullptr; }

QVStyle* TXTextStyle_Factory::createStyle(const KWString& name, std::uint32_t objectID)
{
    return new TXTextStyle(this, name, objectID);
}

QVStyle* TXTextStyle_Factory::createStyleCopy(QVStyle* source, std::uint32_t copyFlags)
{
    auto* style = dynamic_cast<TXTextStyle*>(source);
    // The copy is given the same scene node as its source.
    return style ? new TXTextStyle(*style, style->getSceneNode(), copyFlags) : nullptr;
}

QVStyle* TXTextStyle_Factory::createStyleInstance(QVStyle*) { return nullptr; }

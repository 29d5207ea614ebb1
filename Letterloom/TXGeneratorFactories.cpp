// Registers the factories of the number and file generators.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextFromFileGenerator.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTextGeneratorFactory.h>
#include <Letterloom/TXTextLayout.h>

#include <paramlink/QVFactories.h>

namespace {

const QVCoreFactoryTexts kTxNumberGeneratorTexts{
    .descriptionKey = "Text Number Generator Short Desc",
};

const QVCoreFactoryTexts kTxTextFromFileGeneratorTexts{
    .descriptionKey = "Text From File Generator Short Desc",
};

// Takes the pointer by reference, so the factory made on the first call is kept in the caller's
// variable; a later call finds it set and hands the same object to the registry again.
template <class Generator>
void txRegisterGenerator(QVFactories& registry, TXTextGeneratorFactory<Generator>*& instance,
                         const QVCoreFactoryTexts& texts)
{
    // The generator's own ID is followed by the shared base ID, which makes each generator a kind
    // of that base.
    if (!instance)
        instance =
            new TXTextGeneratorFactory<Generator>(texts, Generator::kFactoryID, TXTextGenerator::kBaseFactoryID, 0);
    registry.addFactory(instance);
}

TXTextGeneratorFactory<TXNumberGenerator>* gTxNumberGeneratorFactory = nullptr;
TXTextGeneratorFactory<TXTextFromFileGenerator>* gTxTextFromFileGeneratorFactory = nullptr;

} // namespace

// Each call adds three factories: the base, then the number generator, then the file generator. A
// second call makes no new objects and adds the same three.
void txRegisterTextGeneratorFactories(QVFactories& registry)
{
    // The generators' base class, a kind of the text layer: hidden, it makes
    // nothing. Made once for the process.
    static auto* const base =
        new QVFactory(TXTextGenerator::kBaseFactoryID, TXTextLayout::kFactoryID, QVFactory::kHidden);
    registry.addFactory(base);
    txRegisterGenerator(registry, gTxNumberGeneratorFactory, kTxNumberGeneratorTexts);
    txRegisterGenerator(registry, gTxTextFromFileGeneratorFactory, kTxTextFromFileGeneratorTexts);
}

// Registers the factories of the number and file generators.

#include <Letterloom/detail/TXFactoryRegistration.h>

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextGeneratorFactory.h>
#include <Letterloom/TXTextLayout.h>

#include <paramlink/QVFactories.h>

namespace {

const QVCoreFactoryTexts kTxNumberGeneratorTexts{
    .descriptionKey = "Text Number Generator Short Desc",
};

template <class Generator>
void txRegisterGenerator(QVFactories& registry, TXTextGeneratorFactory<Generator>*& instance,
                         const QVCoreFactoryTexts& texts)
{
    if (!instance)
        instance = new TXTextGeneratorFactory<Generator>(texts, Generator::kFactoryID, TXTextLayout::kFactoryID, 0);
    registry.addFactory(instance);
}

TXTextGeneratorFactory<TXNumberGenerator>* gTxNumberGeneratorFactory = nullptr;

} // namespace

void txRegisterTextGeneratorFactories(QVFactories& registry)
{
    txRegisterGenerator(registry, gTxNumberGeneratorFactory, kTxNumberGeneratorTexts);
}

// Registers the factories of the timecode and time/date generators.

#include <Letterloom/TXTextGeneratorFactory.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/TXTimecodeGenerator.h>
#include <Letterloom/detail/TXFactoryRegistration.h>

#include <paramlink/QVFactories.h>

namespace {

const QVCoreFactoryTexts kTimecodeTexts{
    .descriptionKey = "Text Timecode Generator Short Desc",
};
const QVCoreFactoryTexts kTimeDateTexts{
    .descriptionKey = "Text Time Date Generator Short Desc",
};

} // namespace

void txRegisterTimeGeneratorFactories(QVFactories& registry)
{
    // Made once for the process; their factories descend from the
    // generators' base, itself a kind of the text layer.
    static auto* const timecode =
        new TXTextGeneratorFactory<TXTimecodeGenerator>(kTimecodeTexts, TXTimecodeGenerator::kFactoryID,
                                                        TXTextGenerator::kBaseFactoryID, 0);
    static auto* const timeDate =
        new TXTextGeneratorFactory<TXTimeDateGenerator>(kTimeDateTexts, TXTimeDateGenerator::kFactoryID,
                                                        TXTextGenerator::kBaseFactoryID, 0);
    registry.addFactory(timecode);
    registry.addFactory(timeDate);
}

/*
 * Resolves the settings that depend on the process: the starting bit depth comes from the
 * environment, and a stored core count of 0 turns into the current worker count when read.
 */
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWInfo.h>

#include <cstdio>
#include <cstdlib>

namespace {

KWBitDepth::Type bitDepthFromEnvironment()
{
    const char* text = std::getenv(VxRenderingTechnology::kBitDepthEnvironmentVariable);
    if (!text)
        return VxRenderingTechnology::kDefaultBitDepth;
    // atoi gives 0 for text without a leading number, which lands in the default case; "16x" still
    // counts as 16.
    switch (std::atoi(text)) {
    case 8:
        return KWBitDepth::k8Bit;
    case 16:
        return KWBitDepth::k16Bit;
    case 32:
        return KWBitDepth::k32Bit;
    default:
        // Standard error, whole line: standard output may carry a machine
        // readable answer.
        std::fputs("PLEXA_BITDEPTH - invalid bitdepth, must either be 8, 16, or 32\n", stderr);
        return VxRenderingTechnology::kDefaultBitDepth;
    }
}

} // namespace

VxRenderingTechnology::VxRenderingTechnology() : bitDepth(bitDepthFromEnvironment()) {}

void VxRenderingTechnology::setFlagAtIndex(unsigned index, bool on)
{
    // Shifting a 32-bit value by 32 or more is undefined.
    if (index >= 32)
        return;
    const std::uint32_t bit = std::uint32_t{1} << index;
    flags = on ? (flags | bit) : (flags & ~bit);
}

int VxRenderingTechnology::getNumberOfCoresToUse() const
{
    return numberOfCores == 0 ? KWInfo::getWorkerCount() : numberOfCores;
}

void VxRenderingTechnology::setNumberOfCoresToUse(int cores)
{
    // With 8 workers, 8 is stored as 0 and reads back as 8, but follows the worker count if that
    // changes.
    numberOfCores = cores == KWInfo::getWorkerCount() ? 0 : cores;
}

void VxRenderingTechnology::calcHash(KWHashWriteStream& stream) const
{
    stream.writeValue(static_cast<std::uint32_t>(flags));
}

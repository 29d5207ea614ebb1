#include <Vantrix/VxRenderingTechnology.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

int bitDepthFromEnvironment()
{
    const char* text = std::getenv(VxRenderingTechnology::kBitDepthEnvironmentVariable);
    if (!text)
        return VxRenderingTechnology::kDefaultBitDepth;
    const std::string value(text);
    if (value == "8" || value == "16" || value == "32")
        return std::stoi(value);
    return VxRenderingTechnology::kDefaultBitDepth;
}

} // namespace

VxRenderingTechnology::VxRenderingTechnology() : _bitDepth(bitDepthFromEnvironment()) {}

bool VxRenderingTechnology::getFlagAtIndex(unsigned index) const
{
    return index < 32 && (_flags >> index) & 1u;
}

void VxRenderingTechnology::setFlagAtIndex(unsigned index, bool on)
{
    if (index >= 32)
        return;
    const std::uint32_t bit = std::uint32_t{1} << index;
    _flags = on ? (_flags | bit) : (_flags & ~bit);
}

int VxRenderingTechnology::machineCoreCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

int VxRenderingTechnology::getNumberOfCoresToUse() const
{
    return _numberOfCores == 0 ? machineCoreCount() : _numberOfCores;
}

void VxRenderingTechnology::setNumberOfCoresToUse(int cores)
{
    _numberOfCores = cores == machineCoreCount() ? 0 : cores;
}

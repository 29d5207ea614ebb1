#include <Vantrix/Shading/VxMaterial.h>

#include <atomic>

namespace {

std::atomic<bool> printShaders{false};

} // namespace

void VxMaterial::setPrintShaders(bool print)
{
    printShaders.store(print, std::memory_order_relaxed);
}

bool VxMaterial::getPrintShaders()
{
    return printShaders.load(std::memory_order_relaxed);
}

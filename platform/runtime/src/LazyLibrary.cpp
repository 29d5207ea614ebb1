#include <runtime/LazyLibrary.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace rt {

namespace {

// The folder of the shared object that holds `address`, with a trailing
// slash; empty when the loader does not know the address.
std::string folderOfObjectHolding(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

LazyLibrary::LazyLibrary(std::string name)
    : m_name(std::move(name))
{
}

LazyLibrary::LazyLibrary(std::string fileName, const void* besideLibraryOf)
    : m_name(folderOfObjectHolding(besideLibraryOf) + fileName)
{
}

// A library once opened stays open: functions looked up from it are held in
// static variables for the life of the process.
LazyLibrary::~LazyLibrary() = default;

bool LazyLibrary::load()
{
    std::call_once(m_once, [this] {
        dlerror();
        void* handle = dlopen(m_name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            std::lock_guard lock(m_errorLock);
            m_error = "cannot load " + m_name + ": " + (why ? why : "unknown error");
            return;
        }
        m_handle.store(handle, std::memory_order_release);
    });
    return m_handle.load(std::memory_order_acquire) != nullptr;
}

std::string LazyLibrary::error()
{
    std::lock_guard lock(m_errorLock);
    return m_error;
}

void* LazyLibrary::symbol(const char* symbolName)
{
    if (!load()) {
        std::fprintf(stderr, "plexa: %s (needed for %s)\n", error().c_str(), symbolName);
        std::abort();
    }
    dlerror();
    void* address = dlsym(m_handle.load(std::memory_order_acquire), symbolName);
    if (!address) {
        const char* why = dlerror();
        std::fprintf(stderr, "plexa: %s has no %s: %s\n", m_name.c_str(), symbolName,
                     why ? why : "symbol is null");
        std::abort();
    }
    return address;
}

} // namespace rt

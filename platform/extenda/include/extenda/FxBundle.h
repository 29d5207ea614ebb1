#pragma once

// The one C entry of an effects bundle. A bundle's shared object exports
//
//     extern "C" void* ExtendaBundleEntry(void* host);
//
// (the "EntrySymbol" of its Info.json). `host` points at an
// FxBundleHostInfo; the entry answers its FxBundleClassTable, or null when
// the host speaks another interface version. Write it with
// EXTENDA_BUNDLE_ENTRY:
//
//     static const FxPlugInClassEntry kClasses[] = {
//         EXTENDA_PLUGIN_CLASS(MyBlur, kFxProtocol_Filter),
//     };
//     EXTENDA_BUNDLE_ENTRY(kClasses)

#include <extenda/FxPlugIn.h>

#include <cstdint>

/// The interface version of this header. Host and bundle must agree.
#define EXTENDA_ABI_VERSION 1u
#define EXTENDA_BUNDLE_ENTRY_SYMBOL "ExtendaBundleEntry"

/// Which base a class derives from.
enum FxPlugInProtocol : std::uint32_t {
    kFxProtocol_Filter = 1u << 0,
    kFxProtocol_Generator = 1u << 1,
    kFxProtocol_OnScreenControl = 1u << 2,
};

struct FxBundleHostInfo {
    std::uint32_t abiVersion;
    std::uint32_t structSize;
};

/// One plug-in class of a bundle, found by its class name ("className" of
/// the bundle's manifest entry).
struct FxPlugInClassEntry {
    const char* className;
    std::uint32_t protocols;
    /// Makes an object; null when it cannot. The object is an FxFilter,
    /// FxGenerator or FxOnScreenControl as `protocols` says.
    FxPlugIn* (*create)(const ADNAPIAccessing* apiManager);
    void (*destroy)(FxPlugIn* plugIn);
};

struct FxBundleClassTable {
    std::uint32_t abiVersion;
    std::uint32_t classCount;
    const FxPlugInClassEntry* classes;
};

#define EXTENDA_PLUGIN_CLASS(Class, Protocols)                                                                      \
    FxPlugInClassEntry                                                                                              \
    {                                                                                                               \
        #Class, Protocols, [](const ADNAPIAccessing* manager) -> FxPlugIn* { return new Class(manager); },         \
            [](FxPlugIn* plugIn) { delete plugIn; }                                                                 \
    }

#define EXTENDA_BUNDLE_ENTRY(classArray)                                                                            \
    extern "C" __attribute__((visibility("default"))) void* ExtendaBundleEntry(void* host)                          \
    {                                                                                                               \
        static const FxBundleClassTable table{EXTENDA_ABI_VERSION,                                                  \
                                              static_cast<std::uint32_t>(sizeof(classArray) / sizeof(classArray[0])), \
                                              classArray};                                                          \
        const auto* info = static_cast<const FxBundleHostInfo*>(host);                                              \
        if (!info || info->abiVersion != EXTENDA_ABI_VERSION)                                                       \
            return nullptr;                                                                                         \
        return const_cast<FxBundleClassTable*>(&table);                                                             \
    }

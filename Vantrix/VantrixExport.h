#pragma once

// Symbols of the 3D renderer that other deliverables and programs may use.
#define VX_EXPORT __attribute__((visibility("default")))

// On the explicit instantiation of an exported class template: clang wants
// the visibility again there (with inline members hidden by default it would
// keep the instantiated members to the library), while g++ takes it from the
// template and warns about a repeated attribute.
#if defined(__clang__)
#define VX_EXPORT_INSTANTIATION VX_EXPORT
#else
#define VX_EXPORT_INSTANTIATION
#endif

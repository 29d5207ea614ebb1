#pragma once

// Symbols of the base library that other libraries and programs may use.
// The library is built with hidden visibility; everything public is marked.
#define KW_EXPORT __attribute__((visibility("default")))
#define KW_NORETURN [[noreturn]]

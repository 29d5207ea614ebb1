#pragma once

// Symbols of the runtime library that other libraries and programs may use.
#define RT_EXPORT __attribute__((visibility("default")))

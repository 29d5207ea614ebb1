#pragma once

// Symbols of the channel library that other libraries and programs may use.
#define PL_EXPORT __attribute__((visibility("default")))

#pragma once

// Symbols of the time library that other libraries and programs may use.
#define CMT_EXPORT __attribute__((visibility("default")))

#pragma once

// Symbols of the GL wrapper library that other libraries and programs may use.
#define RS_EXPORT __attribute__((visibility("default")))

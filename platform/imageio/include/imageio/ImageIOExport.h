#pragma once

// Symbols of the image-file library that other libraries and programs may use.
#define IO_EXPORT __attribute__((visibility("default")))

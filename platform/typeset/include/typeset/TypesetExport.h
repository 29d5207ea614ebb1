#pragma once

// Symbols of the text-services library that other libraries and programs may
// use. The library is built with hidden visibility; everything public is marked.
#define TS_EXPORT __attribute__((visibility("default")))

#pragma once

// Symbols of the plug-in host layer that other libraries and programs may use.
#define EXTENDA_EXPORT __attribute__((visibility("default")))

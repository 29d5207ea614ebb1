#pragma once

// Symbols of the window-module kit that other libraries and programs may use.
#define WG_EXPORT __attribute__((visibility("default")))

#pragma once

// Symbols of the inspector kit that other libraries and programs may use.
#define PN_EXPORT __attribute__((visibility("default")))

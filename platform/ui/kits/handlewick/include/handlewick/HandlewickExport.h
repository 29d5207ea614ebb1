#pragma once

// Symbols of the onscreen-control kit that other libraries and programs may use.
#define HK_EXPORT __attribute__((visibility("default")))

#pragma once

// Symbols of the Qt back-end that other libraries and programs may use.
#define UI_QT_EXPORT __attribute__((visibility("default")))

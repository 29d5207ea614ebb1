#pragma once

/// Exports a class or function of the behaviours bundle (built with hidden
/// visibility): the bundle's entry and what its tests reach.
#define BH_EXPORT __attribute__((visibility("default")))

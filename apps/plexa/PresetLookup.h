#pragma once

// How the preset commands find the preset a person names: by its name (the
// file name), then its shown name, then its tag, then, for a number that is
// none of these, its place in `plexa presets list` (counted from 1).

#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace plexa {

/// The visible index of the preset called name, or -1.
inline int findVisiblePresetIndex(const QVProjectPresetManager& presets, const std::string& name)
{
    const int count = int(presets.numPresets());
    for (int i = 0; i < count; ++i)
        if (presets.presetAtIndex(i)->name() == name)
            return i;
    for (int i = 0; i < count; ++i)
        if (presets.presetAtIndex(i)->displayName() == name)
            return i;
    if (!name.empty())
        for (int i = 0; i < count; ++i)
            if (presets.presetAtIndex(i)->tag() == name)
                return i;
    if (!name.empty() && name.size() <= 9 && name.find_first_not_of("0123456789") == std::string::npos) {
        const int place = std::atoi(name.c_str());
        if (place >= 1 && place <= count)
            return place - 1;
    }
    return -1;
}

/// The project preset called name (hidden presets found by their name only),
/// or null.
inline std::shared_ptr<QVProjectPreset> findProjectPreset(const QVProjectPresetManager& presets,
                                                         const std::string& name)
{
    if (const int index = findVisiblePresetIndex(presets, name); index >= 0)
        return presets.projectPresetAtIndex(index);
    for (const QVPresetRef& any : presets.allPresets())
        if (any->name() == name)
            return std::dynamic_pointer_cast<QVProjectPreset>(any);
    return nullptr;
}

/// A number for a JSON report: the shortest of 15 or 17 significant digits
/// that reads back as the same double (29.97, not 29.969999999999999); null
/// for a value JSON cannot carry.
inline std::string jsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    if (std::strtod(text, nullptr) != value)
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace plexa

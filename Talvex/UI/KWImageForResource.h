#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Image.h>

#include <string>

class KWBitmap;

/// An interface image of the core framework's bundle, by name ("<name>.png"
/// among its resources). A name with no readable image gives a 16 × 16
/// placeholder (a grey frame round a magenta square), logged once per
/// name. Each call reads the file again. Any thread.
QV_EXPORT ui::Image KWImageForResource(const std::string& name);

/// An interface image by name from the bundle registered under
/// `bundleIdentifier` (a plug-in's own resources); when that identifier is
/// empty or unknown, or its bundle has no readable image of that name, the
/// core framework's image of the name (`KWImageForResource`, so a
/// placeholder when neither has it). Any thread.
QV_EXPORT ui::Image KWImageForResource(const std::string& name, const std::string& bundleIdentifier);

/// The PNG picture at a path; a null image when it cannot be read (nothing
/// logged). Any thread.
QV_EXPORT ui::Image KWImageFromFile(const std::string& path);

/// An 8-bit RGBA bitmap as an interface image; a null image for other
/// pixel formats. Any thread.
QV_EXPORT ui::Image KWImageFromBitmap(const KWBitmap& bitmap);

/// Whether the image is the placeholder of a missing one.
QV_EXPORT bool KWImageIsPlaceholder(const ui::Image& image);

#pragma once

#include <Talvex/TalvexExport.h>

#include <runtime/PropertyList.h>

#include <kernwell/KWColorGamut.h>

#include <cstdint>

/// The colour space chosen for an export: 1 Rec. 2020, 2 sRGB, 3 the
/// project's view gamut; other values Rec. 709.
using QVExportColorSpace = std::int32_t;

/// Writes "OutputColorSpace" (when the gamut has a colour space) and the
/// "color-primaries", "color-transfer" and "color-matrix" code points of the
/// view gamut into the settings of an export job.
QV_EXPORT void QVAddOutputColorSpaceKeys(rt::PropertyList::Dictionary& settings, KWColorGamutValue viewGamut);
/// The same for an export colour space chosen by the user.
QV_EXPORT void QVAddOutputColorSpaceKeys(rt::PropertyList::Dictionary& settings, QVExportColorSpace colorSpace,
                                         KWColorGamutValue viewGamut);
/// Writes the "working-color-..." code points of the working gamut.
QV_EXPORT void QVAddWorkingColorSpaceKeys(rt::PropertyList::Dictionary& settings, KWWorkingGamutValue workingGamut);

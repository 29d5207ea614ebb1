#pragma once

// What the two wrap nodes share: the matrix parameters, their domain and
// their region of interest.

#include <Talvex/TalvexExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/region/NBRect.h>

/// Parameters first .. first + 3 take the columns of m (column k in
/// parameter first + k, rows 0 to 3), narrowed to floats.
QV_EXPORT void qvSetMatrixColumns(NBNode& node, int first, const KWMatrix44Tmpl<double>& m);
/// Input 0: null for a null input rectangle or an empty mask rectangle,
/// else infinite. Other inputs: null.
QV_EXPORT NBRect qvWrapDomain(const KWRect<double>& maskRect, int input, NBRect rect);
/// Input 0: the mask rectangle mapped by the inverse, grown by 1.1 pixels;
/// null when it cannot be mapped or is empty. Other inputs: null.
QV_EXPORT NBRect qvWrapRegion(const KWRect<double>& maskRect, const KWMatrix44Tmpl<double>& inverse, int input);

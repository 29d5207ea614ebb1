#pragma once

#include <paramlink/ParamlinkExport.h>

class KWString;
class QVChannelBase;
class QVChannelFolder;

/// The channel a dotted name path leads to from `folder`: the path is the
/// folder's own name, then "." and a child's name for each level below it
/// (the first child of a name wins at each level). The folder itself for
/// its bare name; null when the path does not start with the folder's name
/// or a name on the way is missing. The folder's own name may hold dots: it
/// is matched whole before the rest is split.
PL_EXPORT QVChannelBase* findMatchingCompoundChannel(const QVChannelFolder& folder, const KWString& path);

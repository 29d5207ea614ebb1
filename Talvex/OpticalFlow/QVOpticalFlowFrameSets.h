#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/IntervalSet.h>

#include <cstdint>

class QVImageElement;

namespace QVOpticalFlow {

/// The number of members of the set.
QV_EXPORT std::uint64_t count(const Chronalg::IntervalSet<std::uint32_t>& set);

namespace Private {

/// The fields between the frames of `frames`: field i joins frames i and
/// i + 1, so a run of k frames needs k − 1 fields. `fields` is cleared first.
QV_EXPORT void frameSetToVectorFieldSet(const Chronalg::IntervalSet<std::uint32_t>& frames,
                                        Chronalg::IntervalSet<std::uint32_t>& fields);
/// The frames the fields join. `frames` is cleared first.
QV_EXPORT void vectorFieldSetToFrameSet(const Chronalg::IntervalSet<std::uint32_t>& fields,
                                        Chronalg::IntervalSet<std::uint32_t>& frames);
/// The source frames the element can show in pairs (runs of one frame need
/// no vectors): its whole clip while a behaviour other than a retime
/// behaviour drives its retime frame, else the frames its retime frame
/// reaches over its extent within the scene.
QV_EXPORT void getFrameSetForAnalysis(QVImageElement* element, Chronalg::IntervalSet<std::uint32_t>& frames);

struct JobImpl;

/// Brings the job's sets up to date: the fields its elements need, and the
/// frames still to render for those of them the cache file lacks (the file
/// is asked only while open).
QV_EXPORT void buildFrameSetForJob(JobImpl& job);

} // namespace Private

} // namespace QVOpticalFlow

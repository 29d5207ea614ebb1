#pragma once

#include <Talvex/OpticalFlow/QVOpticalFlowJobImpl.h>
#include <Talvex/TalvexExport.h>

#include <memory>

class QVFootage;
class QVImageElement;

namespace QVOpticalFlow::Private {

/// Matches footage items (and the jobs on them) by their cache file hash.
class QV_EXPORT FootageMatchesPred {
public:
    explicit FootageMatchesPred(const QVFootage* footage) : _footage(footage) {}
    bool operator()(const QVFootage* footage) const;
    /// False for a cancelled job and a job without footage.
    bool operator()(const JobImpl& job) const;
    bool operator()(const std::unique_ptr<JobImpl>& job) const { return job && (*this)(*job); }

private:
    const QVFootage* _footage;
};

/// A job (not cancelled) that serves the element.
class QV_EXPORT ElementMatchesPred {
public:
    explicit ElementMatchesPred(const QVImageElement* element) : _element(element) {}
    bool operator()(const JobImpl& job) const;
    bool operator()(const std::unique_ptr<JobImpl>& job) const { return job && (*this)(*job); }

private:
    const QVImageElement* _element;
};

/// The job (not cancelled) of an identifier.
class QV_EXPORT JobIDPred {
public:
    explicit JobIDPred(JobID id) : _id(id) {}
    bool operator()(const JobImpl& job) const;
    bool operator()(const std::unique_ptr<JobImpl>& job) const { return job && (*this)(*job); }

private:
    JobID _id;
};

/// Another job (cancelled ones too) that still holds the element.
class QV_EXPORT ContainingPred {
public:
    ContainingPred(const QVImageElement* element, JobID id) : _element(element), _id(id) {}
    bool operator()(const JobImpl& job) const;
    bool operator()(const std::unique_ptr<JobImpl>& job) const { return job && (*this)(*job); }

private:
    const QVImageElement* _element;
    JobID _id;
};

QV_EXPORT bool ActiveJobPred(const std::unique_ptr<JobImpl>& job);
QV_EXPORT bool CanceledJobPred(const std::unique_ptr<JobImpl>& job);

} // namespace QVOpticalFlow::Private

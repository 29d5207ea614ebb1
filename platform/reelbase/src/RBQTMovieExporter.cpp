/*
 * Routes a movie export request to one process-wide exporter held in an atomic pointer, and turns
 * a missing exporter or a std::exception into a failed Outcome. In both of those cases, as after a
 * normal return, modalExport() posts kFinishedNotification before handing back the outcome.
 */
#include <reelbase/RBQTMovieExporter.h>

#include <runtime/NotificationCenter.h>

#include <atomic>
#include <exception>

namespace {

std::atomic<RBQTMovieExporter*> gShared{nullptr};

} // namespace

RBQTMovieExporter::Progress::~Progress() = default;

void RBQTMovieExporter::Progress::setFraction(double) {}

bool RBQTMovieExporter::Progress::isCancelled() const
{
    return false;
}

RBQTMovieExporter::~RBQTMovieExporter() = default;

void RBQTMovieExporter::setShared(RBQTMovieExporter* exporter)
{
    // Only the pointer is stored and nothing here deletes the exporter, so it must outlive its
    // registration and any export still running through it.
    gShared.store(exporter);
}

RBQTMovieExporter* RBQTMovieExporter::shared()
{
    return gShared.load();
}

RBQTMovieExporter::Outcome RBQTMovieExporter::modalExport(const Request& request)
{
    Outcome outcome = Outcome::failed("movie export is not available yet: no movie exporter is installed");
    if (RBQTMovieExporter* exporter = shared()) {
        Progress progress;
        try {
            outcome = exporter->exportMovie(request, progress);
        } catch (const std::exception& error) {
            outcome = Outcome::failed(error.what());
        }
    }
    rt::NotificationCenter::defaultCenter().post(kFinishedNotification);
    return outcome;
}

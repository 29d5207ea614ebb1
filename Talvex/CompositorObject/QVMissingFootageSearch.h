#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWURL.h>

#include <vector>

class QVFootage;
class QVScene;

/// The search for media files that a project names but that are not where
/// it says: asks the user to locate them, or looks for them in a folder.
///
/// One shared instance, made on first use. The search itself (the locate
/// panel and the folder scan) comes with the media list; until then the
/// instance records what it is handed, in order, so that callers can be
/// checked, and finds nothing. Main thread only.
class QV_EXPORT QVMissingFootageSearch {
public:
    /// One request to search a folder.
    struct FindRequest {
        QVScene* scene = nullptr;
        KWURL folder;
        bool showUI = false;
    };

    static QVMissingFootageSearch& sharedInstance();

    /// Asks the user to locate the files of `footage` (also when the list is
    /// empty). Records the list.
    static void askForAllMissingFootage(const std::vector<QVFootage*>& footage);
    /// Searches `folder` for the missing files of `scene`; answers how many
    /// were found (0: nothing is searched yet). Records the request.
    static int findAllMissingItems(QVScene* scene, const KWURL& folder, bool showUI);

    /// Every list handed to askForAllMissingFootage, oldest first.
    const std::vector<std::vector<QVFootage*>>& getAskedLists() const { return _askedLists; }
    const std::vector<FindRequest>& getFindRequests() const { return _findRequests; }
    void clearRecords();

private:
    QVMissingFootageSearch() = default;

    std::vector<std::vector<QVFootage*>> _askedLists;
    std::vector<FindRequest> _findRequests;
};

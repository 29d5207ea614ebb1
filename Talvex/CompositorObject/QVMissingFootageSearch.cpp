#include <Talvex/CompositorObject/QVMissingFootageSearch.h>

QVMissingFootageSearch& QVMissingFootageSearch::sharedInstance()
{
    static QVMissingFootageSearch instance;
    return instance;
}

void QVMissingFootageSearch::askForAllMissingFootage(const std::vector<QVFootage*>& footage)
{
    sharedInstance()._askedLists.push_back(footage);
}

int QVMissingFootageSearch::findAllMissingItems(QVScene* scene, const KWURL& folder, bool showUI)
{
    sharedInstance()._findRequests.push_back(FindRequest{scene, folder, showUI});
    return 0;
}

void QVMissingFootageSearch::clearRecords()
{
    _askedLists.clear();
    _findRequests.clear();
}

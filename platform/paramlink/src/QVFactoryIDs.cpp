#include <paramlink/QVFactoryIDs.h>

namespace QVFactoryIDs {

// The table is small and looked up while walking kinds; a linear scan beats
// building an index that every process would pay for at start-up.

const Entry* findEntry(const KWUUID& classID)
{
    if (classID.isNull())
        return nullptr;
    for (const Entry& entry : kTable) {
        if (entry.classID == classID)
            return &entry;
    }
    return nullptr;
}

const Entry* findEntry(std::string_view name)
{
    for (const Entry& entry : kTable) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace QVFactoryIDs

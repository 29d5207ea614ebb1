// The objects and channels the commands name: an object by identifier or
// name (the first of that name in outline order), a channel by a path of
// names or identifiers below an object's root. Shared by the command-line
// program and the window program.

#include "Commands.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace plexa {

namespace {

// Takes the text only when strtoll reads all of it: "12" gives 12, while "12a" stops at the a and
// is refused. On refusal out keeps its value.
bool lookupNumber(const char* text, long long& out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtoll reports an overflow through errno and leaves errno alone on success, so a stale
    // value has to be cleared first.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    out = value;
    return true;
}

} // namespace

QVObjectManipulator* findObject(QVScene& scene, const std::string& key)
{
    long long id = 0;
    // The range check keeps the cast from wrapping, which would turn 4294967297 into 1. A number
    // that matches no identifier goes on to the names, so an object called "2024" can still be
    // found.
    if (lookupNumber(key.c_str(), id) && id > 0 && id <= 0xFFFFFFFFLL)
        if (QVObjectManipulator* object = scene.getObject(static_cast<std::uint32_t>(id)))
            return object;
    std::vector<QVSceneNode*> pending(scene.getRootNodes().rbegin(), scene.getRootNodes().rend());
    while (!pending.empty()) {
        QVSceneNode* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        if (node->getName().toUTF8() == key)
            return node;
        std::vector<QVSceneNode*> children;
        for (QVSceneNode* child : *node)
            children.push_back(child);
        // The stack is taken from its back, so children go on reversed: with roots A and D, and B
        // and C below A, the visit runs A, B, C, D.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

QVChannelBase* findChannel(QVChannelBase* root, const std::string& path)
{
    QVChannelBase* at = root;
    std::size_t from = 0;
    while (at && from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        from = slash == std::string::npos ? path.size() + 1 : slash + 1;
        // A skipped part stays at the same channel, so an empty path answers root and "a//b"
        // equals "a/b".
        if (part.empty() || part == ".")
            continue;
        auto* folder = dynamic_cast<QVChannelFolder*>(at);
        if (!folder)
            return nullptr;
        QVChannelBase* next = nullptr;
        long long id = 0;
        const bool numeric = lookupNumber(part.c_str(), id);
        for (QVChannelBase* child : folder->getChildren())
            if (child && child->getName().toUTF8() == part) {
                next = child;
                break;
            }
        // Identifiers count only when no child has that name: a child named "3" wins over the
        // child with identifier 3.
        if (!next && numeric)
            for (QVChannelBase* child : folder->getChildren())
                if (child && child->getID() == id) {
                    next = child;
                    break;
                }
        at = next;
    }
    return at;
}

} // namespace plexa

#pragma once

// The member list of the media containers (footage layer, audio layer): the
// container owns its members, keeps them in its descendant list and their
// root channels in its own root channel, is their owner and registers them
// with its scene while it is in one.

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cstdint>

class KWSerializerReadStream;
class KWSerializerWriteStream;
class KWStreamElement;
class KWUUID;
struct KWScope;

namespace qvMemberList {

/// After sibling when it is a member, else first in the list; the root
/// channel after the sibling's root, else first in the holder's root.
void addAfter(QVSceneNode& holder, QVSceneNode* node, QVSceneNode* sibling);
/// Before sibling when it is a member, else last in the list; the root
/// channel before the sibling's root, else last in the holder's root.
void addBefore(QVSceneNode& holder, QVSceneNode* node, QVSceneNode* sibling);
/// Takes a member out (not deleted): owner cleared, holder dirtied,
/// unregistered with its dependencies. The node's root leaves the holder's
/// root in any case.
void remove(QVSceneNode& holder, QVSceneNode* node);
/// Removes and deletes every member, first to last.
void deleteMembers(QVSceneNode& holder);
/// Appends to holder a copy (through the member's own factory, with
/// copyFlags) of each of source's members.
void copyMembers(QVSceneNode& holder, const QVSceneNode& source, std::uint32_t copyFlags);
/// Puts `folder` where the copied folder with its ID sits in `parent` (the
/// copy of the parent cloned it), or appends it.
void replaceCopiedFolder(QVChannelFolder& parent, QVChannelFolder& folder);

/// What the writer does with a member whose root is marked not saved.
enum class NotSavedMember {
    Leave,          ///< left out of the file
    ReportAndWrite, ///< reported on the standard error stream, written all the same
};

/// Writes each member's element (header, body with its own descendants, end)
/// in list order, with `scope` pushed.
void writeMembers(QVSceneNode& holder, KWSerializerWriteStream& stream, const KWScope* scope, bool c,
                  NotSavedMember notSaved);

/// Reads a member's element of `scope`: "scenenode" (made by the factory its
/// number names) or `classElement` (made as `classID`). The node made is
/// appended to the members, owned and registered, and reads its own content.
/// An element whose node cannot be made is skipped with its content and
/// noted in the scene's load report. Answers false for any other element.
bool readMember(QVSceneNode& holder, KWSerializerReadStream& stream, KWStreamElement& element, const KWScope* scope,
                std::uint32_t classElement, const KWUUID& classID);

/// The member reached after passing `index` members of class T, or null.
template <class T>
QVObjectManipulator* atIndexCounting(QVSceneNodeList& members, std::uint32_t index)
{
    std::uint32_t passed = 0;
    for (QVSceneNode* member : members) {
        if (passed == index)
            return member;
        if (dynamic_cast<T*>(member))
            ++passed;
    }
    return nullptr;
}

} // namespace qvMemberList

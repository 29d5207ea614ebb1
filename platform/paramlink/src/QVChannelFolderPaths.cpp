/*
 * Resolves a dotted path to a channel by matching the folder's own name first and then going down
 * one level of children per part.
 */
#include <paramlink/QVChannelFolderPaths.h>

#include <paramlink/QVChannelFolder.h>

#include <kernwell/KWString.h>

#include <string>
#include <string_view>

QVChannelBase* findMatchingCompoundChannel(const QVChannelFolder& folder, const KWString& path)
{
    const std::u16string& text = path.utf16();
    const std::u16string& own = folder.getName().utf16();
    // The folder's name is compared as a whole, so it may itself contain dots.
    if (text.compare(0, own.size(), own) != 0)
        return nullptr;
    auto* at = const_cast<QVChannelFolder*>(&folder);
    if (text.size() == own.size())
        return at;
    // Rejects a longer name that merely starts the same: folder "Rot" does not match "Rotate.X".
    if (text[own.size()] != u'.')
        return nullptr;
    QVChannelBase* reached = at;
    std::size_t begin = own.size() + 1;
    while (true) {
        const std::size_t dot = text.find(u'.', begin);
        const std::u16string_view name = std::u16string_view(text).substr(
            begin, dot == std::u16string::npos ? std::u16string_view::npos : dot - begin);
        const auto* level = dynamic_cast<const QVChannelFolder*>(reached);
        if (!level)
            return nullptr;
        QVChannelBase* next = nullptr;
        // Among siblings with equal names the first is taken, with no return to try the others.
        for (QVChannelBase* child : level->getChildren())
            if (child && child->getName().utf16() == name) {
                next = child;
                break;
            }
        if (!next)
            return nullptr;
        reached = next;
        if (dot == std::u16string::npos)
            return reached;
        begin = dot + 1;
    }
}

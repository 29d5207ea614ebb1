#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannelFolder;

/// A text layer's (or a sequence behaviour's) per-glyph channel set: an
/// ordered list of channel folders, six fixed ones first, then one per
/// material whose identifier is the material's sequence ID.
///
/// So far the set keeps the list of folders it is given; its fixed folders
/// and their channels come with the sequence behaviours.
class TX_EXPORT TXSequenceChannels {
public:
    /// The fixed folders before the material folders.
    static constexpr std::size_t kFixedFolderCount = 6;

    TXSequenceChannels();
    /// Copies of other's folders.
    TXSequenceChannels(const TXSequenceChannels& other);
    ~TXSequenceChannels();
    TXSequenceChannels& operator=(const TXSequenceChannels&) = delete;

    std::size_t getNumberOfFolders() const { return _folders.size(); }
    QVChannelFolder& getFolder(std::size_t index) const { return *_folders.at(index); }
    /// Appends a folder (the set owns it).
    void appendFolder(std::unique_ptr<QVChannelFolder> folder);
    /// Folders beyond the fixed ones.
    std::size_t getNumberOfMaterialFolders() const
    {
        return _folders.size() > kFixedFolderCount ? _folders.size() - kFixedFolderCount : 0;
    }
    /// Deletes the folder of material index (nothing when there is none).
    void removeMaterialChannelsAtIndex(std::size_t materialIndex);

private:
    std::vector<std::unique_ptr<QVChannelFolder>> _folders;
};

/// The step between material sequence IDs: 200.
TX_EXPORT std::uint32_t MaterialSequenceIDIncrement();

/// The first sequence ID from 2000 in steps of 200 that the identifiers of
/// the set's folders from index 5 on do not take.
TX_EXPORT std::uint32_t NextAvailableMaterialSequenceID(const TXSequenceChannels& channels);

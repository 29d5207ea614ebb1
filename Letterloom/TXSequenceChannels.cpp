#include <Letterloom/TXSequenceChannels.h>

#include <paramlink/QVChannelFolder.h>

#include <algorithm>

TXSequenceChannels::TXSequenceChannels() = default;

TXSequenceChannels::TXSequenceChannels(const TXSequenceChannels& other)
{
    for (const auto& folder : other._folders)
        _folders.push_back(std::make_unique<QVChannelFolder>(*folder, nullptr));
}

TXSequenceChannels::~TXSequenceChannels() = default;

void TXSequenceChannels::appendFolder(std::unique_ptr<QVChannelFolder> folder)
{
    if (folder)
        _folders.push_back(std::move(folder));
}

void TXSequenceChannels::removeMaterialChannelsAtIndex(std::size_t materialIndex)
{
    const std::size_t at = kFixedFolderCount + materialIndex;
    if (at < _folders.size())
        _folders.erase(_folders.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint32_t MaterialSequenceIDIncrement() { return 200; }

std::uint32_t NextAvailableMaterialSequenceID(const TXSequenceChannels& channels)
{
    // The identifiers from index 5 on: the last fixed folder's counts too,
    // as it always has in material numbering.
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 5; i < channels.getNumberOfFolders(); ++i)
        ids.push_back(channels.getFolder(i).getID());
    std::sort(ids.begin(), ids.end());
    std::uint32_t candidate = 2000;
    for (std::uint32_t id : ids)
        if (candidate == id)
            candidate += MaterialSequenceIDIncrement();
    return candidate;
}

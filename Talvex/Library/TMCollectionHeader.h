#pragma once

#include <Talvex/Library/TMCollection.h>
#include <Talvex/TalvexExport.h>

#include <memory>
#include <string>
#include <vector>

/// One of the eight rows that head the browser's outline (All, Blank,
/// Recent and the five template categories). A category header lists the
/// collections of its category folder under the three roots; Blank holds the
/// five built-in blank documents; Recent the recently opened projects.
class QV_EXPORT TMCollectionHeader : public TMCollection {
public:
    using CollectionList = std::vector<std::shared_ptr<TMCollection>>;

    TMCollectionHeader(std::string path, std::string resolvedPath, TMManager* manager);
    ~TMCollectionHeader() override;

    std::string title() const override { return _headerTitle; }
    void setTitle(std::string title) { _headerTitle = std::move(title); }
    std::string imagePath() override { return {}; }

    DocumentList allDocumentsInCollectionWithTheme(const TMTheme* theme, bool scan) override;
    std::size_t numDocumentsRecursiveSearch(bool recursive) const override;

    void scan() override;
    void flush() override;
    bool renameTo(const std::string& name) override;

    bool canAddToItem() const override { return _collectionType >= 3 && _collectionType <= 7; }
    bool canRemoveItem() const override { return false; }
    bool isHeader() const override { return true; }
    TMManager* manager() const override { return _manager; }

    std::size_t numCollections() const { return _directories.size(); }
    std::shared_ptr<TMCollection> collectionAtIndex(std::size_t index) const;
    const CollectionList& directories() const { return _directories; }
    void addCollection(const std::shared_ptr<TMCollection>& collection);
    void removeCollection(const TMCollection* collection);
    void removeAllCollections();

protected:
    void scanDirectory(const std::string& folder, KnownList& known, bool lookingInSystemPath, int depth) override;

private:
    void addBlankDocuments();
    void addRecentDocuments();

    TMManager* _manager = nullptr;
    std::string _headerTitle;
    CollectionList _directories;
};

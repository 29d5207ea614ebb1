#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>
#include <vector>

class TXTextInput;
class TXTextLayout;
struct TXSearchResult;

/// The text framework's search-and-replace service: one per process,
/// holding the text to search for and its replacement. The matching is the
/// text layers' own (their search results); replacing through the service
/// only makes the layer's next edit open an undo step of its own.
///
/// Threads: made once from any thread; used from one thread at a time.
class TX_EXPORT TXSearch : public KWSingleton {
public:
    static TXSearch* getInstance();
    ~TXSearch() override;

    /// Copies the string's value (a null pointer empties the text).
    void setStringToSearch(const KWString* text);
    void setStringToReplace(const KWString* text);
    KWString* getStringToSearch() { return _search.get(); }
    KWString* getStringToReplace() { return _replace.get(); }

    /// The next typing or deletion in the layer opens a new undo step; the
    /// text itself is left alone.
    void replaceString(TXTextInput* layer, const KWString& found, const KWString& replacement);
    /// No results of its own: 0.
    std::uint32_t getNumResults(const TXTextLayout* layer) const;
    /// No behaviour of their own: the layers search themselves.
    void searchForString(TXTextLayout* layer, const KWString& text, std::vector<TXSearchResult*>& results, bool flag,
                         std::uint32_t options);
    void searchForString(TXTextLayout* layer, const KWString& text, std::uint32_t options);
    void copySearchResults(TXTextLayout* layer, std::vector<TXSearchResult*>& results);
    void goToNextResult(TXTextLayout* layer);
    void goToPreviousResult(TXTextLayout* layer);

private:
    TXSearch();

    std::unique_ptr<KWString> _search;
    std::unique_ptr<KWString> _replace;
};

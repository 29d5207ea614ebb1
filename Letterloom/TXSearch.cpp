/*
 * Keeps one process-wide pair of strings, the text to find and its replacement, while the search
 * and navigation calls leave the layer and the result lists untouched.
 */
#include <Letterloom/TXSearch.h>

#include <Letterloom/TXTextInput.h>

#include <mutex>

TXSearch::TXSearch() : KWSingleton(0), _search(std::make_unique<KWString>()), _replace(std::make_unique<KWString>())
{
}

TXSearch::~TXSearch() = default;

TXSearch* TXSearch::getInstance()
{
    // Made once; the process teardown deletes it.
    static TXSearch* instance = new TXSearch();
    return instance;
}

// Assigns into the string already held, so a pointer from getStringToSearch stays valid and sees
// the new text.
void TXSearch::setStringToSearch(const KWString* text) { *_search = text ? *text : KWString(); }

void TXSearch::setStringToReplace(const KWString* text) { *_replace = text ? *text : KWString(); }

void TXSearch::replaceString(TXTextInput* layer, const KWString&, const KWString&)
{
    // The two strings are not read, and a null layer is ignored.
    if (layer)
        layer->setNewUndoGroup(true);
}

std::uint32_t TXSearch::getNumResults(const TXTextLayout*) const { return 0; }

void TXSearch::searchForString(TXTextLayout*, const KWString&, std::vector<TXSearchResult*>&, bool, std::uint32_t) {}

void TXSearch::searchForString(TXTextLayout*, const KWString&, std::uint32_t) {}

void TXSearch::copySearchResults(TXTextLayout*, std::vector<TXSearchResult*>&) {}

void TXSearch::goToNextResult(TXTextLayout*) {}

void TXSearch::goToPreviousResult(TXTextLayout*) {}

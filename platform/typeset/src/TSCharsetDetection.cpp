/*
 * Guesses the character set of some bytes with uchardet: all bytes go in at once, and the data is
 * ended before the name is asked for. An empty result means no guess.
 */
#include <typeset/TSCharacters.h>

#include <uchardet.h>

#include <memory>
#include <type_traits>

std::string TSCharsets::detect(std::string_view bytes)
{
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                                  &uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? name : std::string();
}

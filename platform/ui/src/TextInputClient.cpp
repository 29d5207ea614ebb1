#include <ui/TextInputClient.h>

namespace ui {

TextInputClient::~TextInputClient() = default;

} // namespace ui

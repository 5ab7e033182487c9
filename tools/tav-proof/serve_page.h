// The viewer's page: HTML, CSS and plain JavaScript held in the program, so that it needs
// no build step, loads nothing from elsewhere and works offline.
#pragma once

#include <string>

namespace tavproof {

const std::string& ViewerHtml();
const std::string& ViewerScript();
const std::string& ViewerStyle();
// A small page that says what went wrong, the message escaped.
std::string ErrorPageHtml(const std::string& message);

}  // namespace tavproof

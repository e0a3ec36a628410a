// The page and script that the server hands out, and its short notices.
#pragma once

#include <string>
#include <string_view>

namespace frontend::web {

extern const std::string_view kPage;       // page.html
extern const std::string_view kAppScript;  // app.js
extern const std::string_view kForbiddenPage;
extern const std::string_view kNotFoundPage;
std::string FullPage(int maxSessions);

}  // namespace frontend::web

/*
 * Makes the short HTML notices that stand in for the page when a visitor is refused, an address is
 * unknown or every session is taken.
 */
#include "frontend/web/page.h"

namespace frontend::web {
namespace {

std::string Notice(std::string_view title, std::string_view text) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + std::string(title) +
         "</title></head>\n<body style=\"background:#000;color:#aaa;font:16px monospace;padding:2em\">"
         "<p>" +
         std::string(text) + "</p></body></html>\n";
}

const std::string kForbidden =
    Notice("picbrowse: access token needed",
           "This picbrowse server needs its access token: open the address it printed when it started.");
const std::string kNotFound = Notice("picbrowse: not found", "There is nothing at this address.");

}  // namespace

// These views point into the strings above, so the strings must stay defined first: within one
// source file, such objects are initialized in order of definition.
const std::string_view kForbiddenPage = kForbidden;
const std::string_view kNotFoundPage = kNotFound;

// Built on each call, since the number is known only at run time.
std::string FullPage(int maxSessions) {
  return Notice("picbrowse: all sessions in use", "All " + std::to_string(maxSessions) +
                                                      " sessions of this picbrowse server are in use. "
                                                      "Try again when a visitor has left.");
}

}  // namespace frontend::web

#pragma once
// The program's JSON files end their lines with CR LF. Serialising straight
// into that form saves a second pass (and a second copy) over documents that
// reach tens of megabytes.
#include <nlohmann/json.hpp>

#include <string>

namespace platform {

// document.dump(indent, ' ', false, handler) with every line end written as CR LF.
std::string DumpJsonCrLf(const nlohmann::json& document, int indent,
                         nlohmann::json::error_handler_t handler = nlohmann::json::error_handler_t::strict);

} // namespace platform

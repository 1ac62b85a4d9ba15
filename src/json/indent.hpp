#pragma once

#include <string>
#include <string_view>

namespace orvanta::json {

// A compact JSON text laid out one member or element a line, each level
// indented by indent; empty objects and lists stay "{}" and "[]".
std::string indentJSON(std::string_view compact, std::string_view indent = "  ");

}  // namespace orvanta::json

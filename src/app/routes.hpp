#pragma once

#include <functional>

#include "core/router.hpp"

namespace orvanta {

struct App;

// Registers every route the program serves on the one router. `exitProcess`
// ends the process (the shutdown route calls it).
void registerRoutes(App& app, Router& router, std::function<void()> exitProcess);

}  // namespace orvanta

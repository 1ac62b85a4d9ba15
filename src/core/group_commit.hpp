#pragma once

// Group commit of the state file. Every save joins the queue and waits for a
// write that begins after it joined; the first waiter that finds no write
// under way writes for all who joined so far. A user edit changes memory only
// between writes, so the changes of a write's group are the newest in
// memory: when that write fails, each of their undos runs, newest first,
// under the write lock of mu before any later edit changes anything.

#include <cstdint>
#include <functional>

#include "core/app.hpp"
#include "core/error.hpp"

namespace orvanta {

using CommitUndo = std::function<void(State&)>;

// Waits while a save is being written, then counts the caller as a user edit
// changing the state until it joins a save or leaves.
void beginUserChange(App& app);
// The user edit ends without joining a save (its change was refused).
void leaveUserChange(App& app);

// The number of a user change just made; the caller holds the write lock of
// mu and made the change under it.
std::uint64_t numberUserChange(App& app);

// Joins the next save and waits for it: its outcome. When it fails, undo
// (when given) has run, after the undos of the changes numbered after
// `number`. userChange: the caller began a user change, which ends here. The
// caller must not hold mu.
Status joinNextSave(App& app, const CommitUndo* undo, std::uint64_t number, bool userChange);

// Writes the state file now (defined with the store): the one write a group
// makes. The caller is the group's writer.
Status writeStateFile(App& app);

}  // namespace orvanta

/*
 * Takes an edit from its first change to a joined save; changing_ makes sure the start is counted
 * once and ended once, by save or by the destructor.
 */
#include "core/user_edit.hpp"

#include "core/group_commit.hpp"
#include "core/log.hpp"

namespace orvanta {

UserEdit::~UserEdit() {
  if (changing_) leaveUserChange(app_);
}

void UserEdit::beginChange() {
  if (changing_) return;
  beginUserChange(app_);
  changing_ = true;
}

UserEdit::Numbered::~Numbered() { number = numberUserChange(app); }

Status UserEdit::save(const Undo& undo) {
  // Cleared before joining, so the destructor does not leave a change that the save has taken
  // over.
  const bool changed = std::exchange(changing_, false);
  return joinNextSave(app_, &undo, number_, changed);
}

bool UserEdit::saveOrUndo(Reply& reply, const Undo& undo, std::string_view failurePrefix) {
  Status saved = save(undo);
  if (saved) return true;
  ORV_LOG("saving a user edit failed; the edit was taken back: {}", saved.error().text());
  replyText(reply, 500, std::string(failurePrefix) + saved.error().text());
  return false;
}

}  // namespace orvanta

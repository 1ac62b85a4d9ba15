#include "core/user_edit.hpp"

#include "core/log.hpp"
#include "core/state_store.hpp"

namespace orvanta {

bool UserEdit::saveOrUndo(Reply& reply, const Undo& undo) {
  Status saved = saveHoldingSaveMu(app_);
  if (saved) return true;
  apply(undo);
  ORV_LOG("saving a user edit failed; the edit was taken back: {}", saved.error().text());
  replyText(reply, 500, saved.error().text());
  return false;
}

}  // namespace orvanta

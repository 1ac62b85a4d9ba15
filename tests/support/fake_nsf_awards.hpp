#pragma once

// A small NSF awards service on a fake server: /services/v1/awards.json
// answers from a table of award objects by the decoded query (awardeeName
// with the start-date window, pdPIName, coPDPI, keyword), paged by offset and
// rpp, in the documented reply form. Like the real service it sends the
// members printFields names, and without printFields only its default set
// (no dates, programme, abstract, PI e-mail or co-PIs). Failures are
// scripted per query.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_server.hpp"

namespace orvanta::fake {

// One award object: member name to text value, as the service sends them.
// startDate and expDate are "MM/DD/YYYY".
using NSFAward = std::map<std::string, std::string>;

class FakeNSFAwards {
 public:
  static constexpr std::string_view kPath = "/services/v1/awards.json";

  // Installs the world as the server's handler.
  explicit FakeNSFAwards(FakeServer& server);

  void addAward(NSFAward award);
  // Replies leave out their metadata (and so the total), as some real ones do.
  void omitMetadata();
  // Replies carry the default member set whatever printFields asks for.
  void answerInDefaultShape();
  // The next requests whose query has key = value get these replies in turn;
  // then the world answers again.
  void failNext(std::string key, std::string value, std::vector<FakeReply> replies);
  // Requests whose query has key = value (after any failNext script) get
  // these replies in turn, the last one for every request after, until
  // clearAnswers(): a service that keeps answering so.
  void answerAlways(std::string key, std::string value, std::vector<FakeReply> replies);
  void clearAnswers();

  // A reply body of the documented form. totalCount is left out when
  // negative; notification, when not empty, is the serviceNotification JSON.
  static std::string replyBody(const std::vector<NSFAward>& awards, long long totalCount,
                               std::string_view notification = "");

 private:
  struct World;
  std::shared_ptr<World> world_;
};

}  // namespace orvanta::fake

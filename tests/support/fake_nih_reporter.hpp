#pragma once

// A small NIH RePORTER service on a fake server: POST /v2/projects/search
// answers from a table of project results by criteria.pi_names[].any_name
// (every word of the name among the investigator's name words, ignoring
// case) or criteria.pi_profile_ids, paged by offset and limit in the
// documented reply form. Like the real service it refuses an offset past
// 14,999 and a limit above 500. Failures are scripted per search.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_server.hpp"

namespace orvanta::fake {

struct NIHInvestigator {
  std::int64_t profileId = 0;
  std::string fullName{};
  std::string firstName{};
  std::string middleName{};
  std::string lastName{};
  bool contact = false;
};

// One application of a project. Dates are the service's
// "YYYY-MM-DDT00:00:00" texts.
struct NIHProject {
  std::int64_t applId = 0;
  std::string projectNum{};
  std::string coreProjectNum{};
  std::string title{};
  std::int64_t awardAmount = 0;
  std::int64_t fiscalYear = 0;
  std::string startDate{};
  std::string endDate{};
  std::string orgName{};
  std::vector<NIHInvestigator> investigators{};
  std::string abstract{};
  std::string activityCode{};
};

// One project of Ada Lovelace at QRU (R01GM000001, $250,000, September 2025
// to August 2029), the sample of the funded-refresh tests.
NIHProject adaLovelaceProject();

class FakeNIHReporter {
 public:
  static constexpr std::string_view kPath = "/v2/projects/search";

  // Installs the world as the server's handler.
  explicit FakeNIHReporter(FakeServer& server);

  void addProject(NIHProject project);
  // Answers every search from this many generated results (application ids
  // 1 to count) instead of the table.
  void generateResults(std::size_t count);
  // The next name searches for this any_name (the profile searches) get
  // these replies in turn; then the world answers again.
  void failNextNameSearch(std::string anyName, std::vector<FakeReply> replies);
  void failNextProfileSearch(std::vector<FakeReply> replies);
  // Name searches for this any_name (every search, for an empty name) get
  // these replies in turn, the last one for every search after, until
  // clearAnswers(): a service that keeps answering so.
  void answerAlways(std::string anyName, std::vector<FakeReply> replies);
  void clearAnswers();

  // A reply body of the documented form.
  static std::string replyBody(const std::vector<NIHProject>& results, long long total,
                               long long offset, long long limit);

 private:
  struct World;
  std::shared_ptr<World> world_;
};

}  // namespace orvanta::fake

// The mechanism reader of Idea Match, from an idea and from a call's title
// and synopsis: neither is capped in length where it comes from (a Grants.gov
// synopsis is stored whole), so the reader meets any text.

#include "ideamatch/idea_mechanism.hpp"

#include "fuzz_support.hpp"

namespace {

const orvanta::ideaMatchMechanismReading& researchCall() {
  static const orvanta::ideaMatchMechanismReading call = orvanta::ideaMatchReadMechanism(
      "Research on Aging Muscle (R01 Clinical Trial Optional)\n\nThis funding opportunity "
      "supports research on the mechanisms of muscle aging.");
  return call;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  researchCall();
  return 0;
}

// Branch 0 reads the input as an idea and matches it with a research call;
// branch 1 reads it as a call's title and synopsis, parted by "\n--\n", and
// matches an idea with it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const auto [branch, text] = fuzz::choose(fuzz::inputText(data, size), 2);
  if (branch == 0) {
    ideaMatchMechanismCompatibility(ideaMatchReadMechanism(text), researchCall());
    return 0;
  }
  const std::vector<std::string_view> parts = fuzz::splitParts(text, 2);
  Opportunity o;
  o.Title = std::string(parts[0]);
  o.Synopsis = std::string(parts[1]);
  ideaMatchMechanismCompatibility("This is a K01 resubmission on muscle repair.", o);
  return 0;
}

// Cloud AI replies through the client: embeddings, the key check and a
// judge batch.

#include "core/api_keys.hpp"
#include "fuzz_support.hpp"
#include "ideamatch/cloud_ai_service.hpp"
#include "ideamatch/openai_client.hpp"

// Runs once, before the first input, so the key is already configured for the judge call, which is
// given none.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvanta::setConfiguredKey(orvanta::ApiKey::OpenAI, "sk-fuzz-key");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  // The first byte modulo 3 picks the call and the rest is the reply: byte 7 gives branch 1.
  const auto [branch, rest] = fuzz::choose(fuzz::inputText(data, size), 3);
  // Must come before the calls below, so that they get this reply instead of using the network.
  fuzz::answerEveryRequest(std::string(rest));
  const Context ctx = Context::background();
  switch (branch) {
    case 0:
      openAIEmbedTexts(ctx, {"quantum sensing", "coastal change"}, "sk-fuzz-key");
      break;
    case 1:
      validateOpenAIKey(ctx, "sk-fuzz-key");
      break;
    default: {
      ideaMatchAIJudgeInput first{.OpportunityID = "opp-1", .Title = "Quantum Leap"};
      ideaMatchAIJudgeInput second{.OpportunityID = "opp-2", .Title = "Coastal Resilience"};
      openAIJudgeBatch(ctx, "An idea.", "Faculty: Dana", {first, second});
      break;
    }
  }
  return 0;
}

/*
 * Maps a provider name to the matching status, time and message fields of a profile, so that one
 * lookup serves both the writers and the reader. An unknown provider comes back as null pointers,
 * which each function checks before it touches a field. Status and time are written together but
 * the message separately, so recording a full attempt takes two calls.
 */
#include "expertise/provider_attempts.hpp"

#include <type_traits>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "expertise/profile_topics.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kMessageBytes = 600;

// The outcome fields of one provider in a profile (Text is std::string or
// const std::string); all null for another provider.
template <class Text>
struct AttemptFields {
  Text* status = nullptr;
  Text* attemptAt = nullptr;
  Text* message = nullptr;
};

// Profile may be const or not, and the pointers follow it: the doubled parentheses make decltype
// see an lvalue expression, which keeps the const of the profile, so the read-only caller gets
// pointers to const strings.
template <class Profile>
auto fieldsOf(Profile& p, std::string_view provider) {
  using Text = std::remove_reference_t<decltype((p.OpenAlexValidationStatus))>;
  std::string name = normalizeProviderName(provider);
  if (name == "OpenAlex") {
    return AttemptFields<Text>{&p.OpenAlexValidationStatus, &p.OpenAlexLastAttemptAt,
                               &p.OpenAlexValidationMessage};
  }
  if (name == "Crossref") {
    return AttemptFields<Text>{&p.CrossrefValidationStatus, &p.CrossrefLastAttemptAt,
                               &p.CrossrefValidationMessage};
  }
  return AttemptFields<Text>{};
}

}  // namespace

void setProviderAttemptOutcome(ExpertiseProfile* profile, std::string_view provider,
                               std::string_view outcome) {
  if (!profile) return;
  auto f = fieldsOf(*profile, provider);
  if (!f.status) return;
  *f.status = toUpperUnicode(trimSpace(outcome));
  *f.attemptAt = nowISO();
}

void setProviderAttemptMessage(ExpertiseProfile* profile, std::string_view provider,
                               std::string_view message) {
  if (!profile) return;
  auto f = fieldsOf(*profile, provider);
  if (f.message) *f.message = cutToBytes(trimSpace(message), kMessageBytes);
}

ProviderAttempt providerAttemptStatus(const ExpertiseProfile& profile, std::string_view provider) {
  auto f = fieldsOf(profile, provider);
  if (!f.status) return {};
  return {toUpperUnicode(trimSpace(*f.status)), *f.attemptAt};
}

}  // namespace orvanta

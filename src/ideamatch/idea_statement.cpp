#include "ideamatch/idea_statement.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"
#include "ideamatch/idea_mechanism_lists.hpp"

namespace orvanta::mechanism {
namespace {

// ---- tokens of a lower-cased text

// A byte that joins two runs of word bytes into one word: "k99/r00",
// "k18-deficient", "k01.1", "patient-oriented".
bool joiner(char c) { return c == '-' || c == '/' || c == '.' || c == '\''; }

struct Token {
  std::string_view Text;
  std::size_t At;
  bool Word;
};

std::vector<Token> tokensOf(std::string_view lower) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < lower.size();) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    if (c == ' ') {
      ++i;
      continue;
    }
    if (!wordByte(c)) {
      out.push_back({lower.substr(i, 1), i, false});
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < lower.size()) {
      if (wordByte(static_cast<unsigned char>(lower[end]))) {
        ++end;
      } else if (joiner(lower[end]) && end + 1 < lower.size() &&
                 wordByte(static_cast<unsigned char>(lower[end + 1]))) {
        end += 2;
      } else {
        break;
      }
    }
    // "cc*" is a programme's name.
    if (end < lower.size() && lower[end] == '*') ++end;
    out.push_back({lower.substr(i, end - i), i, true});
    i = end;
  }
  return out;
}

// The family of a word made of activity codes alone, slashed together
// ("k99/r00", "r43/r44"): its first code of the closed list's. A word
// joined by a hyphen ("k18-deficient") or a dot ("k01.1") is no code.
std::optional<Family> codeWordFamily(std::string_view word) {
  std::optional<Family> family;
  for (std::size_t start = 0; start <= word.size();) {
    const std::size_t slash = std::min(word.find('/', start), word.size());
    const std::string_view part = word.substr(start, slash - start);
    if (!codeShaped(part)) return std::nullopt;
    if (!family) family = activityCodeFamily(part);
    start = slash + 1;
  }
  return family;
}

// ---- word lists

constexpr std::array<std::string_view, 21> kApplyingVerbs = {
    "apply",     "applies",    "applying",  "submit",       "submits", "submitting", "request",
    "requests",  "requesting", "seek",      "seeks",        "seeking", "propose",    "proposes",
    "proposing", "resubmit",   "resubmits", "resubmitting", "renew",   "renews",     "renewing"};

constexpr std::array<std::string_view, 4> kPassiveVerbs = {"requested", "sought", "proposed",
                                                           "submitted"};

// Between the subject and the verb: "we are now applying", "we plan to submit".
constexpr std::array<std::string_view, 17> kAuxiliaries = {
    "am",        "are",       "is",      "will", "shall", "also",   "now",     "hereby", "herein",
    "currently", "therefore", "jointly", "plan", "plans", "intend", "intends", "to"};

constexpr std::array<std::string_view, 6> kApplicationNouns = {
    "application", "proposal", "resubmission", "renewal", "submission", "request"};

// The thing funded, named after the code or programme: "K99/R00 award",
// "T32 mechanism", "K99/R00 candidate", "REU Site", "R25 course".
constexpr std::array<std::string_view, 15> kFundedNouns = {
    "award",     "grant",     "fellowship", "traineeship", "scholarship",
    "program",   "programme", "site",       "sites",       "mechanism",
    "candidate", "course",    "center",     "centre",      "track"};

// What may stand between a verb of applying and what is applied for:
// "applying for a", "seek support as a", "request support through the",
// "submit this proposal to the NSF", "plan to submit a Phase I".
constexpr std::array<std::string_view, 30> kObjectFillers = {"for",
                                                             "through",
                                                             "via",
                                                             "under",
                                                             "as",
                                                             "from",
                                                             "to",
                                                             "a",
                                                             "an",
                                                             "the",
                                                             "this",
                                                             "our",
                                                             "my",
                                                             "support",
                                                             "funding",
                                                             "mentored",
                                                             "competing",
                                                             "new",
                                                             "revised",
                                                             "nsf",
                                                             "nih",
                                                             "individual",
                                                             "institutional",
                                                             "phase",
                                                             "i",
                                                             "ii",
                                                             "proposal",
                                                             "application",
                                                             "fellowship",
                                                             "postdoctoral"};

// Words that may follow what is applied for: a purpose, a field, a place or
// a time ("a K08 to study", "an NRT traineeship in hydrology", "an S10 award
// for a microscope"). A verb, a conjunction, "as" or another noun may not.
constexpr std::array<std::string_view, 10> kFollowers = {
    "to", "in", "for", "on", "with", "from", "through", "at", "under", "within"};

// Modifiers of an application's own noun: "This competing renewal", "This
// A1 resubmission", "This revised K01 application".
constexpr std::array<std::string_view, 9> kModifiers = {
    "competing", "revised", "new", "a1", "a2", "mentored", "individual", "institutional", "nsf"};

constexpr std::size_t kMostBetween = 6;

bool mark(const Token& t, std::string_view marks) {
  return !t.Word && marks.find(t.Text.front()) != std::string_view::npos;
}

bool sentenceEnd(const Token& t) { return mark(t, ".!?"); }

// A mechanism at a token: a code word or a programme's name, and the token
// after it.
struct Mechanism {
  Family Of;
  std::size_t End;
  std::string_view Code;
};

// One sentence's tokens [begin, end) and the mechanisms that start in it.
class SentenceReader {
 public:
  SentenceReader(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                 const std::vector<std::optional<Mechanism>>& mechanisms)
      : t_(tokens), begin_(begin), end_(end), m_(mechanisms) {}

  // Where the mechanism of the sentence's first statement starts, and
  // whether it only names the text's own thing funded.
  struct Found {
    std::size_t At;
    bool OwnedOnly;
  };
  std::optional<Found> statement() const {
    std::optional<Found> owned;
    for (std::size_t i = begin_; i < end_; ++i) {
      if (std::optional<std::size_t> m = verbStatement(i)) return Found{*m, false};
      if (std::optional<std::size_t> m = subjectStatement(i)) return Found{*m, false};
      if (!owned)
        if (std::optional<std::size_t> m = ownedThing(i)) owned = Found{*m, true};
    }
    return owned;
  }

 private:
  bool word(std::size_t i, std::string_view w) const {
    return i < end_ && t_[i].Word && t_[i].Text == w;
  }
  bool wordIn(std::size_t i, std::span<const std::string_view> list) const {
    return i < end_ && t_[i].Word && isOneOf(t_[i].Text, list);
  }
  const std::optional<Mechanism>& mechanismAt(std::size_t i) const { return m_[i]; }

  // Where a clause starts: the sentence's start or a mark of a clause.
  bool clauseStart(std::size_t i) const { return i == begin_ || mark(t_[i - 1], ",;:("); }

  // Past the mechanism at `i`: its acronym or codes in brackets ("(REU)",
  // "SBIR [R43/R44]"), its phase ("SBIR Phase II"), a code's programme
  // written out ("K23 Patient-Oriented Research Career Development Award")
  // and the nouns of the thing funded ("K99/R00 award", "REU Site").
  std::size_t pastMechanism(std::size_t i) const {
    const Mechanism& m = *mechanismAt(i);
    std::size_t at = m.End;
    if (at + 2 < end_ && mark(t_[at], "([") && t_[at + 1].Word && mark(t_[at + 2], ")]")) at += 3;
    if (word(at, "phase") && (word(at + 1, "i") || word(at + 1, "ii"))) at += 2;
    if (!m.Code.empty()) at = pastWrittenName(at);
    // A programme named after its code: "K99/R00 Pathway to Independence".
    if (!m.Code.empty() && at < end_ && mechanismAt(at) && mechanismAt(at)->Code.empty())
      at = mechanismAt(at)->End;
    for (std::size_t n = 0; n < 2 && wordIn(at, kFundedNouns); ++n) ++at;
    return at;
  }

  // Past a programme written out after its code, up to the noun of the
  // thing funded that ends it, when one ends it within a few words before
  // any verb, link or noun of an application.
  std::size_t pastWrittenName(std::size_t at) const {
    for (std::size_t k = at; k < std::min(end_, at + kMostBetween); ++k) {
      if (!t_[k].Word || isOneOf(t_[k].Text, kFollowers) || isOneOf(t_[k].Text, kApplyingVerbs) ||
          isOneOf(t_[k].Text, kApplicationNouns) || presentVerbAt(k))
        return at;
      if (isOneOf(t_[k].Text, kFundedNouns) && k > at) return k;
    }
    return at;
  }

  // Whether what follows what is applied for ends it: the clause ends or a
  // purpose, field or place follows.
  bool endsObject(std::size_t at) const {
    if (at >= end_) return true;
    if (!t_[at].Word) return mark(t_[at], ",;:)]");
    return isOneOf(t_[at].Text, kFollowers);
  }

  // The mechanism applied for after a verb at `verb`, past the words that
  // lead to it, when nothing else follows it.
  std::optional<std::size_t> objectAfter(std::size_t verb) const {
    for (std::size_t k = verb + 1; k < std::min(end_, verb + 1 + kMostBetween); ++k) {
      if (mechanismAt(k)) {
        std::size_t past = pastMechanism(k);
        if (wordIn(past, kApplicationNouns)) ++past;
        return endsObject(past) ? std::optional<std::size_t>(k) : std::nullopt;
      }
      if (!wordIn(k, kObjectFillers)) return std::nullopt;
    }
    return std::nullopt;
  }

  // Where the text itself stands as a subject ending at `end`: "this
  // proposal", "the present application", "this revised application".
  std::optional<std::size_t> ownApplicationBefore(std::size_t end) const {
    if (end < begin_ + 2 || !wordIn(end - 1, kApplicationNouns)) return std::nullopt;
    std::size_t owner = end - 2;
    if (wordIn(owner, kModifiers) && owner > begin_) --owner;
    if (wordIn(owner, std::array<std::string_view, 3>{"this", "our", "my"})) return owner;
    if ((word(owner, "present") || word(owner, "proposed")) && owner > begin_ &&
        word(owner - 1, "the"))
      return owner - 1;
    return std::nullopt;
  }

  // The text or its authors apply for, seek or request the mechanism, or
  // funding is requested through it.
  std::optional<std::size_t> verbStatement(std::size_t verb) const {
    if (wordIn(verb, kPassiveVerbs)) return passiveStatement(verb);
    if (!wordIn(verb, kApplyingVerbs)) return std::nullopt;
    std::size_t k = verb;
    while (k > begin_ && verb - k < 4 && wordIn(k - 1, kAuxiliaries)) --k;
    const bool authors =
        k > begin_ && (word(k - 1, "we") || word(k - 1, "i")) && clauseStart(k - 1);
    const std::optional<std::size_t> own = ownApplicationBefore(k);
    const bool text = own && clauseStart(*own);
    // A participle opening a clause of its own: "(applying for the K23 ...)".
    const bool participle =
        k == verb && t_[verb].Text.ends_with("ing") && (verb == begin_ || mark(t_[verb - 1], "("));
    if (!authors && !text && !participle) return std::nullopt;
    return objectAfter(verb);
  }

  // "Funding is requested through the K99/R00 mechanism", "Support is
  // sought under the REU program".
  std::optional<std::size_t> passiveStatement(std::size_t verb) const {
    if (verb < begin_ + 2) return std::nullopt;
    const bool be = word(verb - 1, "is") || word(verb - 1, "are") ||
                    (word(verb - 1, "be") && word(verb - 2, "will"));
    const std::size_t subject = word(verb - 1, "be") ? verb - 3 : verb - 2;
    if (!be || subject < begin_ || subject >= verb) return std::nullopt;
    if (!(word(subject, "funding") || word(subject, "support"))) return std::nullopt;
    if (!clauseStart(subject)) return std::nullopt;
    return objectAfter(verb);
  }

  // A present or future verb after a subject: "is", "will", "asks".
  bool presentVerbAt(std::size_t i) const {
    if (i >= end_ || !t_[i].Word) return false;
    const std::string_view w = t_[i].Text;
    if (w == "is" || w == "are" || w == "will" || w == "shall")
      return !word(i + 1, "not") && !word(i + 1, "never");
    if (w == "was" || w == "has" || w == "does" || w.size() < 4) return false;
    return w.ends_with('s') && !w.ends_with("ss") && !w.ends_with("us") && !w.ends_with("is") &&
           !w.ends_with("ics");
  }

  // "This K01 resubmission responds", "Our T32 renewal asks", "This
  // competing renewal of our T32 in pulmonary biology asks", "This is a K01
  // resubmission".
  std::optional<std::size_t> subjectStatement(std::size_t i) const {
    if (!clauseStart(i)) return std::nullopt;
    if (word(i, "this") && word(i + 1, "is") && (word(i + 2, "a") || word(i + 2, "an")))
      return applicationPhrase(i + 3, false);
    if (word(i, "the") && (word(i + 1, "present") || word(i + 1, "proposed")))
      return proposedMechanism(i + 2);
    if (!wordIn(i, std::array<std::string_view, 3>{"this", "our", "my"})) return std::nullopt;
    return applicationPhrase(i + 1, true);
  }

  // "This REU Site will host", "Our T32 program supports": the text's own
  // thing funded as the subject of a present clause.
  std::optional<std::size_t> ownedThing(std::size_t i) const {
    if (!clauseStart(i) || !wordIn(i, std::array<std::string_view, 3>{"this", "our", "my"}))
      return std::nullopt;
    if (!mechanismAt(i + 1)) return std::nullopt;
    const std::size_t past = pastMechanism(i + 1);
    if (past == mechanismAt(i + 1)->End || !wordIn(past - 1, kFundedNouns)) return std::nullopt;
    return presentVerbAt(past) ? std::optional<std::size_t>(i + 1) : std::nullopt;
  }

  // After "the present" or "the proposed", the thing funded names the
  // text's own as an application does: "The proposed K23 award will
  // support", "The present SBIR Phase I proposal establishes". After
  // "this" or "our" it may be an award held.
  std::optional<std::size_t> proposedMechanism(std::size_t at) const {
    if (std::optional<std::size_t> m = applicationPhrase(at, true)) return m;
    if (!mechanismAt(at)) return std::nullopt;
    const std::size_t past = pastMechanism(at);
    if (past == mechanismAt(at)->End || !wordIn(past - 1, kFundedNouns)) return std::nullopt;
    return presentVerbAt(past) ? std::optional<std::size_t>(at) : std::nullopt;
  }

  // The mechanism and a noun of an application at `at`, in either order
  // ("K01 resubmission", "competing renewal of our T32"), and a present
  // verb after them when `verbFollows`.
  std::optional<std::size_t> applicationPhrase(std::size_t at, bool verbFollows) const {
    for (std::size_t n = 0; n < 3 && wordIn(at, kModifiers); ++n) ++at;
    if (word(at, "phase") && (word(at + 1, "i") || word(at + 1, "ii"))) at += 2;
    if (mechanismAt(at)) {
      const std::size_t past = pastMechanism(at);
      if (!wordIn(past, kApplicationNouns)) return std::nullopt;
      if (verbFollows && !presentVerbAt(past + 1)) return std::nullopt;
      return at;
    }
    if (!wordIn(at, kApplicationNouns) || !(word(at + 1, "of") || word(at + 1, "for")))
      return std::nullopt;
    std::size_t m = at + 2;
    if (wordIn(m, std::array<std::string_view, 6>{"our", "my", "the", "this", "a", "an"})) ++m;
    if (!mechanismAt(m)) return std::nullopt;
    std::size_t past = pastMechanism(m);
    if (!verbFollows) return endsObject(past) ? std::optional<std::size_t>(m) : std::nullopt;
    // A field may follow: "of our T32 in pulmonary biology asks".
    if (word(past, "in") || word(past, "on"))
      for (std::size_t n = 0; n < 4 && past < end_ && !presentVerbAt(past); ++n) ++past;
    return presentVerbAt(past) ? std::optional<std::size_t>(m) : std::nullopt;
  }

  const std::vector<Token>& t_;
  std::size_t begin_, end_;
  const std::vector<std::optional<Mechanism>>& m_;
};

// The mechanism that starts at each token: its code words, and the
// programme names found in the text, placed at the tokens they start at.
std::vector<std::optional<Mechanism>> mechanismsOf(const std::vector<Token>& tokens,
                                                   std::span<const NameSpan> names) {
  std::vector<std::optional<Mechanism>> out(tokens.size());
  std::size_t name = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (!t.Word) continue;
    while (name < names.size() && names[name].At < t.At) ++name;
    if (name < names.size() && names[name].At == t.At) {
      std::size_t end = i + 1;
      while (end < tokens.size() && tokens[end].At < names[name].End) ++end;
      out[i] = Mechanism{names[name].Of, end, {}};
    } else if (std::optional<Family> f = codeWordFamily(t.Text)) {
      out[i] = Mechanism{*f, i + 1, t.Text.substr(0, 3)};
    }
  }
  return out;
}

// Whether a grant's serial number follows a code ("K08 HL123456"): a cited
// award, never one applied for.
bool serialAfter(const std::vector<Token>& tokens, std::size_t i) {
  if (i + 1 >= tokens.size() || !tokens[i + 1].Word) return false;
  const std::string_view w = tokens[i + 1].Text;
  const auto letters = [](std::string_view s) {
    return s.size() == 2 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  };
  const auto digits = [](std::string_view s) {
    return s.size() >= 5 && std::all_of(s.begin(), s.end(), isAsciiDigit);
  };
  if (w.size() >= 7 && letters(w.substr(0, 2)) && digits(w.substr(2))) return true;
  if (w.size() >= 8 && letters(w.substr(0, 2)) && w[2] == '-' && digits(w.substr(3))) return true;
  return letters(w) && i + 2 < tokens.size() && digits(tokens[i + 2].Text);
}

// ---- titles

// Whether the bracket at `open` abbreviates the number before it, as a
// residue, keratin or age is written: "keratin 18 (K18)", "postnatal day
// 30 (P30)".
bool abbreviatesTheNumberBefore(const std::vector<Token>& tokens, std::size_t open,
                                std::string_view code) {
  if (open == 0 || !tokens[open - 1].Word) return false;
  std::string_view number = tokens[open - 1].Text;
  std::string_view digits = code.substr(1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return number == digits || number == code.substr(1);
}

}  // namespace

std::vector<Statement> statementsIn(std::string_view lower, std::span<const NameSpan> names) {
  const std::vector<Token> tokens = tokensOf(lower);
  std::vector<std::optional<Mechanism>> mechanisms = mechanismsOf(tokens, names);
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (mechanisms[i] && !mechanisms[i]->Code.empty() && serialAfter(tokens, i))
      mechanisms[i].reset();
  std::vector<Statement> out;
  for (std::size_t begin = 0; begin < tokens.size();) {
    std::size_t end = begin;
    while (end < tokens.size() && !sentenceEnd(tokens[end])) ++end;
    const auto found = SentenceReader(tokens, begin, end, mechanisms).statement();
    if (found) {
      const std::size_t from = tokens[begin].At;
      const std::size_t to = end < tokens.size() ? tokens[end].At : lower.size();
      const Mechanism& m = *mechanisms[found->At];
      if (!mentionsEarlierAward(lower.substr(from, to - from)))
        out.push_back({m.Of, tokens[found->At].At, m.Code, found->OwnedOnly});
    }
    begin = end + 1;
  }
  return out;
}

std::optional<Statement> titleStatement(std::string_view lowerTitle) {
  const std::vector<Token> tokens = tokensOf(lowerTitle);
  const auto stated = [&tokens](std::size_t i, Family f) {
    return Statement{f, tokens[i].At, tokens[i].Text.substr(0, 3)};
  };
  // As an NIH title names its code: "... K12 Clinical Trial Optional".
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    const std::optional<Family> f = codeWordFamily(tokens[i].Text);
    if (f && tokens[i + 1].Text == "clinical" && tokens[i + 2].Text == "trial")
      return stated(i, *f);
  }
  // Its bracketed code at its end: "(K99/R00)", "(Parent T32)", "(Parent
  // SBIR [R43/R44])", not "keratin 18 (K18)" nor "(ICD-10 F33)".
  if (tokens.empty() || !mark(tokens.back(), ")]")) return std::nullopt;
  std::size_t open = tokens.size() - 1;
  for (int depth = 0; open-- > 0;) {
    if (mark(tokens[open], ")]")) ++depth;
    if (mark(tokens[open], "([") && depth-- == 0) break;
  }
  if (open >= tokens.size()) return std::nullopt;
  for (std::size_t i = open + 1; i + 1 < tokens.size(); ++i) {
    const bool heads =
        mark(tokens[i - 1], "([") || (i == open + 2 && tokens[i - 1].Text == "parent");
    const std::optional<Family> f = codeWordFamily(tokens[i].Text);
    if (f && heads && !abbreviatesTheNumberBefore(tokens, i - 1, tokens[i].Text.substr(0, 3)))
      return stated(i, *f);
  }
  return std::nullopt;
}

bool statedAt(std::span<const Statement> statements, std::size_t at) {
  return std::any_of(statements.begin(), statements.end(),
                     [at](const Statement& s) { return s.At == at; });
}

}  // namespace orvanta::mechanism

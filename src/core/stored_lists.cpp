#include "core/stored_lists.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/log.hpp"
#include "core/text.hpp"
#include "json/record_equal.hpp"

namespace orvanta {
namespace {

// The lists that lost elements, each named by its place in the file
// ("faculty", `opportunities[3] "opp-1".tags`), and how many each lost.
struct Dropped {
  std::string list;
  std::size_t count;
};

// One step of the way down to a list: a member's key, or an element's index
// with the element's id when it has one.
struct Step {
  std::string_view key;
  std::size_t index = 0;
  const std::string* id = nullptr;
};

// The walk keeps the way it went as steps and writes a place's name (a
// user looks for the record's id) only for a list it reports.
class Walk {
 public:
  explicit Walk(std::vector<Dropped>& dropped) : dropped_(dropped) {}

  template <json::Record T>
  void record(T& value) {
    std::apply([&](const auto&... f) { (member(f.key, value.*(f.member)), ...); },
               jsonFields(json::Tag<T>{}));
  }

  // Drops the blank texts of a list of texts (tags).
  void blankTexts(std::string_view key, List<std::string>& texts) {
    steps_.push_back({.key = key});
    report(std::erase_if(texts, [](const std::string& t) { return isBlank(t); }));
    steps_.pop_back();
  }

  void enter(std::string_view key) { steps_.push_back({.key = key}); }
  template <class T>
  void enterElement(std::size_t i, const T& element) {
    Step step{.key = {}, .index = i};
    if constexpr (requires { element.ID; }) step.id = &element.ID;
    steps_.push_back(step);
  }
  void leave() { steps_.pop_back(); }

 private:
  template <class M>
  void member(std::string_view key, M& value) {
    if constexpr (json::Record<M>) {
      enter(key);
      record(value);
      leave();
    } else if constexpr (requires { typename M::value_type; }) {
      if constexpr (json::Record<typename M::value_type>) {
        enter(key);
        records(value);
        leave();
      }
    }
  }

  template <class L>
  void records(L& list) {
    using T = typename L::value_type;
    for (std::size_t i = 0; i < list.size(); ++i) {
      enterElement(i, list[i]);
      record(list[i]);
      leave();
    }
    static const T empty{};
    report(std::erase_if(list, [](const T& element) { return json::sameValue(element, empty); }));
  }

  void report(std::size_t count) {
    if (count > 0) dropped_.push_back({placeName(), count});
  }

  // faculty, `opportunities[3] "opp-1".tags`
  std::string placeName() const {
    std::string name;
    for (const Step& step : steps_) {
      if (!step.key.empty()) {
        if (!name.empty()) name += '.';
        name += step.key;
        continue;
      }
      name += fmt::format("[{}]", step.index);
      if (step.id && !step.id->empty()) name += " " + quoteText(*step.id);
    }
    return name;
  }

  std::vector<Dropped>& dropped_;
  std::vector<Step> steps_;
};

template <class Record>
void dropBlankTags(Walk& walk, std::string_view list, List<Record>& records) {
  walk.enter(list);
  for (std::size_t i = 0; i < records.size(); ++i) {
    walk.enterElement(i, records[i]);
    walk.blankTexts("tags", records[i].Tags);
    walk.leave();
  }
  walk.leave();
}

}  // namespace

bool dropEmptyStoredElements(State& state) {
  std::vector<Dropped> dropped;
  Walk walk(dropped);
  walk.record(state);
  dropBlankTags(walk, "opportunities", state.Opportunities);
  dropBlankTags(walk, "news", state.News);
  for (const Dropped& d : dropped) {
    ORV_LOG("state.json: dropped {} null or empty element{} of {}", d.count,
            d.count == 1 ? "" : "s", d.list);
  }
  return !dropped.empty();
}

}  // namespace orvanta

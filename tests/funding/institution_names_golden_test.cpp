// Both sources' answers for a generated table of names around the alias
// list's institutions, as the code gives them, pinned in
// golden/institution_names.txt: a change meant to keep every answer (one
// that makes the comparison faster) shows each answer it moves. In each
// state, every name of its listed institutions and of the separate
// institutions they give, alone, after and before a unit (a department,
// schools of the health professions, an honors college, a community
// college) in parts and in one part, with its own town and with one no list
// gives, and after each of the state's listed colleges; read as
// affiliations by a roster of each listed institution of the state, the
// others beside it, and as the award service's recipients, alone and
// followed by a unit, in every town of the state by a roster of all of them.
// ORVANTA_WRITE_GOLDEN=1 writes the file anew from the code as it is, where
// a change of the rules or of the list moves answers on purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "expertise/crossref_affiliation.hpp"
#include "funding/awardee_institution.hpp"
#include "funding/listed_institutions.hpp"

namespace orvanta {
namespace {

using listed_test::ListedInstitution;

constexpr const char* kUnits[] = {"Department of Physics",     "College of Dentistry",
                                  "School of Medicine",        "College of Nursing",
                                  "School of Public Health",   "Honors College",
                                  "Windward Community College"};

// What follows a recipient's name as the award service writes it.
constexpr const char* kRecipientTails[] = {"", " College of Dentistry", " Medical Center",
                                           " Hospital", " System"};

// A town no list gives.
constexpr const char* kUnlistedTown = "Bayport";

struct Recipient {
  std::string name, city;
};

// The listed institutions of one state and the texts read about them.
struct StateTable {
  std::string state;
  std::vector<const ListedInstitution*> blocks;
  std::vector<std::string> affiliations;
  std::vector<Recipient> recipients;
};

void addAffiliationsOf(StateTable& table, const std::string& name, const std::string& ownTown) {
  std::vector<std::string>& out = table.affiliations;
  const std::string& st = table.state;
  out.push_back(name);
  for (const std::string& town : {ownTown, std::string(kUnlistedTown)}) {
    if (town.empty()) continue;
    out.push_back(name + ", " + town + ", " + st);
    out.push_back(name + " " + town + " " + st + " 12345 USA");
    out.push_back(name + " Medical Center, " + town + ", " + st);
    for (const std::string unit : kUnits) {
      out.push_back(unit + ", " + name + ", " + town + ", " + st + " 12345, USA");
      out.push_back(unit + " " + name + " " + town + " " + st);
      out.push_back(name + ", " + unit + ", " + town + ", " + st);
    }
  }
}

std::vector<StateTable> stateTables(const std::vector<ListedInstitution>& list) {
  std::map<std::string, StateTable> byState;
  for (const ListedInstitution& block : list) {
    StateTable& table = byState[block.state];
    table.state = block.state;
    table.blocks.push_back(&block);
  }
  std::vector<StateTable> tables;
  for (auto& [state, table] : byState) {
    std::vector<std::string> towns = {kUnlistedTown}, colleges;
    for (const ListedInstitution* block : table.blocks) {
      towns.insert(towns.end(), block->cities.begin(), block->cities.end());
      colleges.insert(colleges.end(), block->colleges.begin(), block->colleges.end());
    }
    for (const ListedInstitution* block : table.blocks) {
      const std::string ownTown = block->cities.empty() ? "" : block->cities.front();
      std::vector<std::string> names = block->names;
      names.insert(names.end(), block->separates.begin(), block->separates.end());
      for (const std::string& name : names) {
        addAffiliationsOf(table, name, ownTown);
        for (const std::string& college : colleges) {
          table.affiliations.push_back(college + ", " + name);
        }
        for (const std::string tail : kRecipientTails) {
          for (const std::string& town : towns) table.recipients.push_back({name + tail, town});
        }
      }
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// The answers of one roster (a side and its name) by the index of the text
// read, those other than "no one" only.
using Answers = std::map<std::size_t, std::string>;

struct Golden {
  std::map<std::string, Answers> answers;  // by side and roster
  // The texts each line's indices point to.
  std::map<std::string, const std::vector<std::string>*> affiliations;
  std::map<std::string, const std::vector<Recipient>*> recipients;
};

// An affiliation's answer: 1 when named, and the reasons it may be, above.
std::string affiliationAnswer(const crAffiliationMatcher::Reading& reading) {
  const int code = (reading.Named ? 1 : 0) | (reading.Undecided << 1);
  return code == 0 ? "" : std::to_string(code);
}

void readAffiliations(const StateTable& table, Golden& golden) {
  std::vector<crAffiliationMatcher::Words> words;
  for (const std::string& text : table.affiliations) {
    words.push_back(crAffiliationMatcher::wordsOf(text));
  }
  for (const ListedInstitution* block : table.blocks) {
    scholarlyInstitutionContext context{.Name = block->names.front()};
    for (const ListedInstitution* other : table.blocks) {
      if (other != block) context.OtherInstitutionNames.push_back(other->names.front());
    }
    const crAffiliationMatcher matcher(context);
    const std::string key = "cr\t" + context.Name;
    Answers& answers = golden.answers[key];
    golden.affiliations[key] = &table.affiliations;
    for (std::size_t i = 0; i < table.affiliations.size(); ++i) {
      const std::string answer =
          affiliationAnswer(matcher.read(crAffiliation{.Name = table.affiliations[i]}, words[i]));
      if (!answer.empty()) answers[i] = answer;
    }
  }
}

void readRecipients(const StateTable& table, Golden& golden) {
  std::vector<Institution> roster;
  for (const ListedInstitution* block : table.blocks) {
    roster.push_back({.ID = block->names.front(), .Name = block->names.front(), .Manual = true});
  }
  const AwardeeInstitutions awardees(roster);
  const std::string key = "nsf\t" + table.state;
  Answers& answers = golden.answers[key];
  golden.recipients[key] = &table.recipients;
  for (std::size_t i = 0; i < table.recipients.size(); ++i) {
    const Recipient& r = table.recipients[i];
    if (const Institution* got = awardees.find(r.name, {r.city, table.state})) {
      answers[i] = std::to_string(got - roster.data());
    }
  }
}

// One line a roster: its side and name, then, tab-separated, "index=answer"
// for each text answered otherwise than "no one", or "first-last=answer" for
// a run of texts answered alike.
std::string written(const std::map<std::string, Answers>& all) {
  std::string out;
  for (const auto& [key, answers] : all) {
    out += key;
    for (auto run = answers.begin(); run != answers.end();) {
      auto last = run;
      for (auto next = std::next(last);
           next != answers.end() && next->first == last->first + 1 && next->second == run->second;
           ++next) {
        last = next;
      }
      out += "\t" + std::to_string(run->first);
      if (last != run) out += "-" + std::to_string(last->first);
      out += "=" + run->second;
      run = std::next(last);
    }
    out += "\n";
  }
  return out;
}

std::map<std::string, Answers> readWritten(std::istream& in) {
  std::map<std::string, Answers> all;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() < 2) continue;
    Answers& answers = all[fields[0] + "\t" + fields[1]];
    for (std::size_t f = 2; f < fields.size(); ++f) {
      const std::string& run = fields[f];
      const std::size_t equals = run.find('='), dash = run.find('-');
      const std::size_t first = std::stoul(run.substr(0, std::min(dash, equals)));
      const std::size_t last = dash < equals ? std::stoul(run.substr(dash + 1)) : first;
      for (std::size_t index = first; index <= last; ++index) {
        answers[index] = run.substr(equals + 1);
      }
    }
  }
  return all;
}

std::string textOf(const Golden& golden, const std::string& key, std::size_t index) {
  if (auto a = golden.affiliations.find(key); a != golden.affiliations.end()) {
    return index < a->second->size() ? (*a->second)[index] : "?";
  }
  const auto& recipients = *golden.recipients.at(key);
  return index < recipients.size() ? recipients[index].name + " in " + recipients[index].city : "?";
}

std::filesystem::path goldenPath() {
  return std::filesystem::path(ORVANTA_SOURCE_DIR) / "tests/funding/golden/institution_names.txt";
}

TEST(InstitutionNamesGolden, EveryAnswerOfTheGeneratedTableStaysAsPinned) {
  const std::vector<ListedInstitution> list = listed_test::readAliasList();
  const std::vector<StateTable> tables = stateTables(list);
  Golden golden;
  for (const StateTable& table : tables) {
    readAffiliations(table, golden);
    readRecipients(table, golden);
  }
  if (const char* write = std::getenv("ORVANTA_WRITE_GOLDEN"); write && std::string(write) == "1") {
    std::ofstream(goldenPath(), std::ios::binary) << written(golden.answers);
  }
  std::ifstream in(goldenPath(), std::ios::binary);
  ASSERT_TRUE(in) << goldenPath();
  const std::map<std::string, Answers> want = readWritten(in);
  ASSERT_EQ(want.size(), golden.answers.size()) << "the list's institutions or states moved";
  int moved = 0;
  std::ostringstream report;
  for (const auto& [key, got] : golden.answers) {
    const auto pinned = want.find(key);
    ASSERT_NE(pinned, want.end()) << key;
    std::map<std::size_t, std::pair<std::string, std::string>> differences;
    for (const auto& [index, answer] : pinned->second) differences[index].first = answer;
    for (const auto& [index, answer] : got) differences[index].second = answer;
    for (const auto& [index, answers] : differences) {
      if (answers.first == answers.second || ++moved > 40) continue;
      report << "  " << key << ": " << textOf(golden, key, index) << ": was \"" << answers.first
             << "\", now \"" << answers.second << "\"\n";
    }
  }
  EXPECT_EQ(moved, 0) << report.str();
}

}  // namespace
}  // namespace orvanta

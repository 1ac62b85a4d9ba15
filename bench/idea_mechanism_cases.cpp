// A table of real cases of how the idea match reads a funding mechanism, run
// through the whole deterministic idea match over the real catalogue of the
// relevance fixture (read in place; the program says so and ends when it is
// absent). Each row is an idea (a call pasted as a user pastes it, the same
// without its first sentence, a funded award, or an idea written here) and
// what its reply must show: the call ranked first, a call shown under its
// mechanism's cap (a mismatch: 49 or less), free of it or in part and far
// below, the calls of a research activity code all at one mechanism score
// (72 for an idea stating another mechanism, 90 for the rest: never
// capped), or the idea refused as unreadable. Prints each row, whether it holds and what the reply
// showed, and the count of rows that hold.
//
// With --tables it prints, from the mechanism alone, how many research calls
// each kind of idea is capped against: real awards with a research sentence
// on a mechanism word added first and whole research ideas on such words
// (tests/support/research_topic_ideas.hpp), the awards against their own
// programme, every call pasted whole, with its title's code out of brackets
// and without its last sentence against itself, and the calls whose title
// names a centre or a fellowship described as research calls. With
// --families it prints every call's and award's reading, one a line, for
// comparing two builds.

#include <re2/re2.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.hpp"
#include "ideamatch/idea_mechanism.hpp"
#include "ideamatch/idea_pipeline.hpp"
#include "ideamatch/idea_sentences.hpp"
#include "support/mechanism_statement_cases.hpp"
#include "support/kind_reading_tables.hpp"
#include "support/mechanism_tables.hpp"
#include "support/relevance_fixture.hpp"
#include "support/research_topic_ideas.hpp"

namespace orvanta {
namespace {

using test_support::RelevanceFixture;

// ---- ideas written for the table, after the issue's examples

const std::string kSBIRT =
    "Unhealthy alcohol and drug use among adults in rural primary care often goes unrecognized, "
    "and the populations that experience health disparities receive the fewest preventive "
    "services. We propose a randomized trial of screening, brief intervention and referral to "
    "treatment (SBIRT) delivered by community health workers in rural primary care clinics. "
    "Adults will be screened for risky alcohol, tobacco and drug use; those at risk will receive "
    "a brief motivational conversation and a referral to treatment. We will test whether the "
    "approach increases treatment initiation and reduces heavy drinking days at six and twelve "
    "months, and study implementation outcomes with clinic partners.";

// "Reproductive" contains the letters of "product", and the text speaks of development and
// clinical sites. The rows expect SBIR calls to be capped for it, which fails if such a fragment
// makes the idea read as commercialisation.
const std::string kPregnancyImaging =
    "Placental insufficiency is a leading cause of fetal growth restriction and stillbirth, yet "
    "it is rarely detected before the third trimester. We will develop quantitative magnetic "
    "resonance imaging of placental oxygenation and perfusion in pregnant women and relate the "
    "images to reproductive and obstetric outcomes. The study will enroll a cohort of "
    "pregnancies at three clinical sites, measure placental function at mid-gestation, and test "
    "whether imaging markers predict adverse outcomes such as preeclampsia and preterm birth. "
    "The results will provide early biomarkers of reproductive health risks during pregnancy.";

// Phase II and Phase III are stages of a clinical trial here, while SBIR programmes number their
// awards in phases too. The rows expect two SBIR calls to stay capped, so the phase wording alone
// must not match them.
const std::string kPhaseIII =
    "Chronic low back pain is a leading cause of disability, and opioids remain widely "
    "prescribed despite limited benefit. We propose a Phase III randomized clinical trial of a "
    "mindfulness-based intervention delivered by telehealth to adults with chronic low back "
    "pain. Building on positive Phase II results, the trial will enroll 600 participants at "
    "eight sites and compare pain interference, physical function and opioid use at twelve "
    "months against usual care. Secondary aims examine cost-effectiveness and the mediators of "
    "the treatment effect.";

// "Acquisition" means infection here, not the purchase of equipment. One row wants the HIV and
// alcohol R01 in the first three and free of the cap, another wants the shared instrumentation
// call capped.
const std::string kHIVAcquisition =
    "Heavy alcohol use increases sexual risk behavior and lowers adherence to pre-exposure "
    "prophylaxis, raising the risk of HIV acquisition among young men who have sex with men. We "
    "propose to develop and test an integrated intervention that combines brief alcohol "
    "counseling with text-message support for PrEP adherence. A randomized trial in two cities "
    "will measure PrEP adherence by drug levels, alcohol use and sexual risk behavior over "
    "twelve months. The study will identify whether reducing episodic heavy drinking improves "
    "HIV prevention outcomes and reduces incident infections.";

// The text is full of "learning", "tutors" and "practice", all about birds. Its rows expect the
// informal learning and S-STEM calls to be capped, so these words must not turn the idea into an
// education project.
const std::string kSongbirdLearning =
    "Songbirds learn their songs by imitating adult tutors, and the neural circuits that support "
    "this learning are a model for human speech acquisition. We will investigate how dopamine "
    "signals in the basal ganglia guide trial-and-error learning in juvenile zebra finches. "
    "Using electrophysiology and optogenetic manipulation during song practice, the project "
    "will test whether reinforcement signals encode the quality of each rendition and how they "
    "reshape motor circuits in learning birds. The results will reveal general mechanisms of "
    "how animals learn complex motor skills.";

// Filler with ordinary sentence shapes and dozens of words, so a plain count of words would not
// tell it from an abstract. The row expects it to be refused.
const std::string kLoremIpsum =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
    "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation "
    "ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in "
    "reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur "
    "sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id "
    "est laborum.";

// A coherent research abstract, but not in English. The row expects a refusal instead of a ranking
// built on the few words that look alike in both languages.
const std::string kSpanish =
    "El cambio climático amenaza la seguridad hídrica de las comunidades rurales de los Andes. "
    "Este proyecto estudiará el derretimiento de los glaciares tropicales mediante sensores "
    "remotos, mediciones de campo y modelos hidrológicos. Los investigadores cuantificarán la "
    "contribución del agua glaciar a los ríos durante la estación seca y evaluarán escenarios "
    "futuros de disponibilidad de agua. Los resultados apoyarán la planificación de los "
    "recursos hídricos y la adaptación de las comunidades campesinas.";

// The addresses contain words such as "research", "science" and "funding". The row expects a
// refusal, so words inside links must not add up to a readable idea.
const std::string kURLs =
    "https://www.nsf.gov/funding/opportunities/cyber-physical-systems.html "
    "https://www.nsf.gov/awardsearch/showAward?AWD_ID=2408540 "
    "https://grants.nih.gov/grants/guide/pa-files/PA-25-303.html "
    "http://www.example.org/research/index.html https://www.example.com/about.html "
    "https://doi.org/10.1038/s41586-020-2649-2 https://arxiv.org/abs/2106.09685 "
    "https://github.com/example/project https://www.energy.gov/science/office-science "
    "https://www.nasa.gov/missions/index.html https://www.noaa.gov/research "
    "https://www.usda.gov/topics/research-and-science https://www.cdc.gov/data/index.html "
    "https://www.census.gov/data.html https://www.epa.gov/research";

// Keywords and identifiers such as "import", "load" and "data" are English words, yet the listing
// is no idea. The row expects it to be refused like the other unreadable texts.
const std::string kCode =
    "import numpy as np\n"
    "def load(path):\n"
    "    with open(path) as f:\n"
    "        rows = [line.split(',') for line in f]\n"
    "    return np.array(rows, dtype=float)\n"
    "def normalize(x):\n"
    "    mu = x.mean(axis=0)\n"
    "    sd = x.std(axis=0) + 1e-9\n"
    "    return (x - mu) / sd\n"
    "if __name__ == '__main__':\n"
    "    data = normalize(load('input.csv'))\n"
    "    print(data.shape, data[:5])\n";

// ---- the rows

struct Reply {
  // Set when the idea match succeeded. When it is empty, Error holds the reason, and the checks
  // test this field before they read any result.
  std::optional<ideaMatchResponse> Response;
  std::string Error;
};

// Whether a row holds, and what the reply showed.
struct Verdict {
  // Starts as false, so a verdict that is not filled in counts as a row that fails.
  bool Holds = false;
  std::string Shown;
};
using Check = std::function<Verdict(const Reply&)>;

// Idea and Checks are functions, so the table can be built without the fixture. An id is looked up
// only when its row runs, which means an unknown one ends the program after the earlier rows have
// been printed.
struct Row {
  std::string Name;
  std::function<std::string(const RelevanceFixture&)> Idea;
  Check Checks;  // what the reply must show
};

// Searches the catalogue in order and returns a pointer into it, valid as long as the fixture
// lives. An unknown id ends the program with status 1, so callers may use the result without
// testing for null.
const Opportunity* callOf(const RelevanceFixture& f, const std::string& id) {
  for (const Opportunity& o : f.Catalogue.Opportunities)
    if (o.ID == id) return &o;
  std::fprintf(stderr, "no call %s in the catalogue\n", id.c_str());
  std::exit(1);
}

// The id is captured by value because the returned function is called long after this one has
// ended.
std::function<std::string(const RelevanceFixture&)> pasted(std::string id) {
  return [id](const RelevanceFixture& f) { return test_support::pastedCall(*callOf(f, id)); };
}

// The first sentence is cut from the pasted text as a whole. pastedWithoutFirstOfSynopsis cuts
// only inside the synopsis and puts the title back in front, so the two test different losses.
std::function<std::string(const RelevanceFixture&)> pastedWithoutFirst(std::string id) {
  return [id](const RelevanceFixture& f) {
    return test_support::withoutFirstSentence(test_support::pastedCall(*callOf(f, id)));
  };
}

// The title kept, the synopsis without its first sentence.
std::function<std::string(const RelevanceFixture&)> pastedWithoutFirstOfSynopsis(std::string id) {
  return [id](const RelevanceFixture& f) {
    const Opportunity& o = *callOf(f, id);
    return o.Title + "\n\n" + test_support::withoutFirstSentence(o.Synopsis);
  };
}

// Gives the award's text as the idea, unchanged. As in callOf, an unknown id stops the run, so a
// misspelt row cannot pass as an empty idea.
std::function<std::string(const RelevanceFixture&)> award(std::string id) {
  return [id](const RelevanceFixture& f) {
    for (const auto& a : f.Awards)
      if (a.ID == id) return a.Text;
    std::fprintf(stderr, "no award %s in the fixture\n", id.c_str());
    std::exit(1);
  };
}

// Keeps a reference to the text, not a copy. Pass only strings that outlive the table, such as the
// constants above; a temporary would be gone by the time the row runs.
std::function<std::string(const RelevanceFixture&)> written(const std::string& text) {
  return [&text](const RelevanceFixture&) { return text; };
}

// The rank counts from 1, so callers add one to the index of the result.
std::string shown(const ideaMatchResult& r, std::size_t rank) {
  return "rank " + std::to_string(rank) + ", fit " + std::to_string(r.OverallFit) + ", mechanism " +
         std::to_string(r.Dimensions.Mechanism);
}

using Shows = std::function<bool(const ideaMatchResult&, std::size_t rank)>;

// The call's result at its rank shows what `shows` asks for.
Check callShows(std::string id, Shows shows) {
  // Finds the call by id and takes its place in Results as its rank, so it relies on the reply
  // being in ranking order. A refused idea and a call missing from the results both fail the row,
  // whatever the predicate would have said.
  return [id, shows](const Reply& reply) -> Verdict {
    if (!reply.Response) return {false, "refused: " + reply.Error};
    const auto& results = reply.Response->Results;
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (results[i].OpportunityID != id) continue;
      return {shows(results[i], i + 1), shown(results[i], i + 1)};
    }
    return {false, "not among the results"};
  };
}

// Ranked within the first `within` results and free of the mechanism's caps.
Check rankedFree(std::string id, std::size_t within) {
  // Both conditions must hold. With a limit of 3, rank 3 and mechanism 72 pass, while rank 4
  // fails, and so does rank 1 with a mechanism of 49.
  return callShows(std::move(id), [within](const ideaMatchResult& r, std::size_t rank) {
    return rank <= within && r.Dimensions.Mechanism >= 50;
  });
}

// Read as a mechanism the idea does not suit: capped at 49.
Check capped(std::string id) {
  // Tests the cause and the effect together: a mechanism score below 38 and an overall fit held to
  // 49. A mechanism of 30 with a fit of 55 fails, since the low score would not have limited the
  // fit.
  return callShows(std::move(id), [](const ideaMatchResult& r, std::size_t) {
    return r.Dimensions.Mechanism < 38 && r.OverallFit <= 49;
  });
}

// Read in part (an idea of research that speaks of the call's kind once) and
// ranked below `below`.
Check inPartFarBelow(std::string id, std::size_t below) {
  // Accepts mechanism scores from 50 to 87, between the capped band and a full match. The rank
  // must be greater than the limit, so with 200 the call at rank 200 fails and the one at 201
  // passes.
  return callShows(std::move(id), [below](const ideaMatchResult& r, std::size_t rank) {
    return r.Dimensions.Mechanism >= 50 && r.Dimensions.Mechanism < 88 && rank > below;
  });
}

// Read as a research call, whatever the idea.
Check readAsResearch(std::string id) {
  // Asks for exactly 90, not for a minimum. A change to the score given to a research match has to
  // be made here and in researchCallsAt.
  return callShows(std::move(id), [](const ideaMatchResult& r, std::size_t) {
    return r.Dimensions.Mechanism == 90;
  });
}

// Every call of a research activity code shows `mechanism`: 72 for an idea
// that states another mechanism (an REU site), 90 for one that does not;
// one whose title names what it funds (a centre, a fellowship) takes a
// research idea at 72, and one of the stated kind at 88. No research call is
// ever capped.
Check researchCallsAt(std::int64_t mechanism) {
  // Unlike the checks on a single call, this one goes over the whole reply and holds only if no
  // call with a research code is off its expected score.
  return [mechanism](const Reply& reply) -> Verdict {
    if (!reply.Response) return {false, "refused: " + reply.Error};
    // Matches a code right after an opening bracket, with or without "Parent" before it, as in
    // "(R01 Clinical Trial Optional)" or "(Parent R21". In "(R61/R33" the first code is enough.
    // Codes outside brackets and career codes such as K01 do not match.
    static const RE2 code(R"(\((?:Parent )?(?:R01|R03|R15|R21|R61|R33|U01|P01)\b)");
    const auto& results = reply.Response->Results;
    std::string out;
    int calls = 0, wrong = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
      const ideaMatchResult& r = results[i];
      if (!RE2::PartialMatch(r.Title, code)) continue;
      ++calls;
      // Reads the title alone, without the synopsis, to learn whether it names a kind of its own.
      const bool titled = ideaMatchReadMechanism(r.Title).TitleFamily.has_value();
      // An untitled call must show the given score. For a titled one, 90 turns into 72, because a
      // research idea suits it only in part, and 72 turns into 88, because the idea may state that
      // very kind.
      const std::int64_t expected = !titled ? mechanism : mechanism == 90 ? 72 : 88;
      // A titled call at 72 also passes when the idea states some other kind than the title's. For
      // example, with 72 asked for, a titled call may show 88 or 72, but an untitled one showing
      // 88 is wrong.
      if (r.Dimensions.Mechanism == expected || (titled && r.Dimensions.Mechanism == 72)) continue;
      // Each mismatch is counted, but only the first three are spelled out, which keeps the
      // printed row short.
      if (++wrong <= 3) out += (out.empty() ? "" : "; ") + r.OpportunityID + " " + shown(r, i + 1);
    }
    return {wrong == 0, std::to_string(wrong) + " of " + std::to_string(calls) + " not at " +
                            std::to_string(mechanism) + (out.empty() ? "" : ": " + out)};
  };
}

Check refused() {
  // A failure for another reason does not count as a refusal: the message must begin with this
  // wording, so rewording it in the pipeline breaks these rows.
  return [](const Reply& reply) -> Verdict {
    if (!reply.Response)
      return {reply.Error.starts_with("the idea has too few words"), "refused: " + reply.Error};
    const auto& top = reply.Response->Results.front();
    return {false, "ranked, first " + top.OpportunityID + " " + shown(top, 1)};
  };
}

// A research award that trains students once against training, fellowship
// and career calls: in part, and far below.
std::vector<Row> researchAwardRows() {
  // One award is set against seven calls, giving a row for each. The award stays the same, so a
  // row that fails points to the reading of its call.
  std::vector<Row> out;
  for (const auto& [name, id] :
       std::vector<std::pair<std::string, std::string>>{{"AAPF", "nsf-5291"},
                                                        {"AGS-PRF", "nsf-12779"},
                                                        {"NRSA T32", "nih-PA-25-168"},
                                                        {"NRSA F31", "nih-PA-25-422"},
                                                        {"K01", "nih-PA-24-176"},
                                                        {"HBCU-UP", "nsf-5481"},
                                                        {"CISE REU", "nsf-505950"}})
    out.push_back(
        {"condensed matter award (training students): " + name + " in part, below the 200th",
         award("nsf-award-2410650"), inPartFarBelow(id, 200)});
  return out;
}

// Calls the issue saw capped by their own text once a sentence was dropped:
// without their title, and with the first sentence of their synopsis gone.
std::vector<Row> droppedSentenceRows() {
  // Each call gives two rows, twelve in all, and each row wants the call ranked first for its own
  // shortened text. The first variant cuts the pasted text at its start, the second keeps the
  // title.
  std::vector<Row> out;
  for (const auto& [name, id] : std::vector<std::pair<std::string, std::string>>{
           {"HIV/alcohol R01", "nih-PAS-25-208"},
           {"cancer screening R01", "nih-PAR-25-098"},
           {"R61/R33 translational devices", "nih-PAR-25-053"},
           {"AREA R15", "nih-PAR-25-134"},
           {"REAP", "nih-PAR-25-298"},
           {"SPRF", "nsf-504810"}}) {
    out.push_back(
        {name + " without its first sentence: first", pastedWithoutFirst(id), rankedFree(id, 1)});
    out.push_back({name + ", its synopsis without its first sentence: first",
                   pastedWithoutFirstOfSynopsis(id), rankedFree(id, 1)});
  }
  return out;
}

std::vector<Row> rows() {
  std::vector<Row> out = {
      {"SBIRT idea: the SBIRT R01 near the top, not read as commercialisation", written(kSBIRT),
       rankedFree("nih-PAR-26-001", 3)},
      {"SBIRT idea: an SBIR call capped", written(kSBIRT), capped("nsf-505960")},
      {"SBIRT call pasted: first, not capped", pasted("nih-PAR-26-001"),
       rankedFree("nih-PAR-26-001", 1)},
      {"pregnancy imaging idea (\"reproductive\"): NIH SBIR capped", written(kPregnancyImaging),
       capped("nih-PA-27-100")},
      {"pregnancy imaging idea: NSF SBIR Phase I capped", written(kPregnancyImaging),
       capped("nsf-505960")},
      {"lightning chemistry award (\"products\"): SBIR capped", award("nsf-award-2528262"),
       capped("nsf-505960")},
      {"Phase III trial idea: SBIR Phase I capped", written(kPhaseIII), capped("nsf-505960")},
      {"Phase III trial idea: NIH SBIR capped", written(kPhaseIII), capped("nih-PA-27-100")},
      {"HIV acquisition idea: HIV Prevention and Alcohol R01 in the first 3, free",
       written(kHIVAcquisition), rankedFree("nih-PAS-25-208", 3)},
      {"HIV acquisition idea: shared instrumentation capped", written(kHIVAcquisition),
       capped("nih-PAR-27-022")},
      {"HIV Prevention and Alcohol R01 pasted: read as research", pasted("nih-PAS-25-208"),
       readAsResearch("nih-PAS-25-208")},
      {"songbird learning idea: AISL (informal learning) capped", written(kSongbirdLearning),
       capped("nsf-504793")},
      {"songbird learning idea: S-STEM capped", written(kSongbirdLearning), capped("nsf-5257")},
      {"EPCN pasted: first, not capped", pasted("nsf-505249"), rankedFree("nsf-505249", 1)},
      {"EPCN pasted: read as research", pasted("nsf-505249"), readAsResearch("nsf-505249")},
      {"CC* pasted: first, not capped", pasted("nsf-504748"), rankedFree("nsf-504748", 1)},
      {"CC* award: CC* in the first 3, not capped", award("nsf-award-2503608"),
       rankedFree("nsf-504748", 3)},
      {"Translation to Practice pasted: first", pasted("nsf-506416"), rankedFree("nsf-506416", 1)},
      {"NCI K99/R00 (PAR-25-135) pasted: first", pasted("nih-PAR-25-135"),
       rankedFree("nih-PAR-25-135", 1)},
      {"NCI K99/R00 (PAR-25-313) pasted: first", pasted("nih-PAR-25-313"),
       rankedFree("nih-PAR-25-313", 1)},
      {"K12 Calabresi pasted: first", pasted("nih-PAR-27-025"), rankedFree("nih-PAR-27-025", 1)},
      {"K08 pasted: first", pasted("nih-PA-24-181"), rankedFree("nih-PA-24-181", 1)},
      {"MSPRF pasted: first", pasted("nsf-5301"), rankedFree("nsf-5301", 1)},
      {"geometric analysis award (mentoring students): MSPRF in part, below the 200th",
       award("nsf-award-2550590"), inPartFarBelow("nsf-5301", 200)},
      {"REU award (computing and evolution): research-code calls in part, never capped",
       award("nsf-award-2547922"), researchCallsAt(72)},
      {"REU award (Missouri Botanical Garden): research-code calls in part, never capped",
       award("nsf-award-2546940"), researchCallsAt(72)},
      {"summer research award naming no programme (data science): research-code calls as "
       "research",
       award("nsf-award-2547822"), researchCallsAt(90)},
      {"Lorem ipsum refused", written(kLoremIpsum), refused()},
      {"Spanish abstract refused", written(kSpanish), refused()},
      {"a list of URLs refused", written(kURLs), refused()},
      {"a Python listing refused", written(kCode), refused()},
  };
  // The elements of an initializer list are constant, so the loop takes each vector by value and
  // then moves the rows out of that copy.
  for (std::vector<Row> more : {researchAwardRows(), droppedSentenceRows()})
    out.insert(out.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  return out;
}

Reply replyFor(const RelevanceFixture& f, const std::string& idea) {
  // The high limit on results lets the checks see calls far down the ranking. With a short list,
  // inPartFarBelow would report a call as missing instead of giving its rank. AI is off, so the
  // rows test the deterministic engine alone.
  const ideaMatchRequest req{.Abstract = idea, .MaxResults = 1000, .UseAI = false};
  Result<ideaMatchResponse> r =
      buildIdeaMatchWithContextProgress(Context::background(), f.Catalogue, req, nullptr);
  // Fills one of the two fields of Reply. Error stays empty on success, and Response stays empty
  // on failure, which the checks take as a refusal.
  if (r) return {.Response = std::move(*r)};
  return {.Error = r.error().text()};
}

// ---- tables of the mechanism alone, over the whole catalogue

using test_support::researchTopicIdeas;
using test_support::researchTopicSentences;

using test_support::CallReading;
using test_support::researchCall;

// The readings refer back to the calls in the catalogue, so the fixture must outlive them.
// printTables makes them once and hands them to the other tables, which saves reading the whole
// catalogue again for each.
std::vector<CallReading> callReadings(const RelevanceFixture& f) {
  return test_support::callReadings(f.Catalogue);
}

// The research calls an idea is capped against by its mechanism.
int cappedResearchCalls(const ideaMatchMechanismReading& idea,
                        const std::vector<CallReading>& calls) {
  // Uses the limit of 38, as the check capped() does. The tables further down count anything under
  // 50, so a score of 45 is a capped call there but not here.
  int n = 0;
  for (const CallReading& c : calls)
    if (researchCall(c.Reading) && ideaMatchMechanismCompatibility(idea, c.Reading).Score < 38) ++n;
  return n;
}

bool statedOtherThanResearch(const ideaMatchMechanismReading& r) {
  // An empty family differs from Research in this comparison, so a reading marked as stated but
  // without a family would count too.
  return r.Stated && r.Family != ideaMatchMechanismFamily::Research;
}

// A text that names no mechanism reads as research.
bool readsResearch(const ideaMatchMechanismReading& r) {
  // Not the opposite of statedOtherThanResearch. A text whose family is, say, a fellowship but
  // which does not state it is false in both.
  return !r.Family || r.Family == ideaMatchMechanismFamily::Research;
}

std::string familyName(const ideaMatchMechanismReading& r) {
  return r.Family ? std::string(ideaMatchMechanismFamilyName(*r.Family)) : "none";
}

// Each call's and each award's reading, one a line, to compare two builds.
void printFamilies(const RelevanceFixture& f) {
  // Calls come first and awards after them, each in fixture order and without scores or totals, so
  // the output of two builds can be compared line by line.
  for (const CallReading& c : callReadings(f))
    std::printf("%s %s%s\n", c.Call->ID.c_str(), familyName(c.Reading).c_str(),
                c.Reading.Stated ? " stated" : "");
  for (const auto& a : f.Awards) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(a.Text);
    std::printf("%s %s%s\n", a.ID.c_str(), familyName(r).c_str(), r.Stated ? " stated" : "");
  }
}

// ---- tables of what states a mechanism (tests/support/mechanism_statement_cases.hpp)

using test_support::KindProposal;
using test_support::StatedApplication;

using test_support::ofKind;

// How a research idea fares against the research calls: the calls where it
// scores below a plain research idea, capped (below 50) or in part.
struct AgainstResearch {
  // Counts of research calls, with each call in at most one of the two.
  int Capped = 0, Partial = 0;
};

// Compares the idea with a plain research idea call by call. Research calls do not all give a
// plain idea the same score, so a fixed limit would blame the idea for a score that any research
// text gets.
AgainstResearch againstResearchCalls(const ideaMatchMechanismReading& idea,
                                     const std::vector<CallReading>& calls,
                                     const ideaMatchMechanismReading& plain) {
  AgainstResearch out;
  for (const CallReading& c : calls) {
    if (!researchCall(c.Reading)) continue;
    const std::int64_t score = ideaMatchMechanismCompatibility(idea, c.Reading).Score;
    // Only a drop below the plain idea counts. If the plain idea scores 72 against a call, an idea
    // at 72 is skipped, one at 60 is partial and one at 45 is capped.
    if (score >= ideaMatchMechanismCompatibility(plain, c.Reading).Score) continue;
    score < 50 ? ++out.Capped : ++out.Partial;
  }
  return out;
}

void printResearchTable(const char* name, const std::vector<std::string>& ideas,
                        const std::vector<CallReading>& calls,
                        const ideaMatchMechanismReading& plain) {
  // Two kinds of totals: capping and partial count ideas, the pair totals count idea and call
  // together. One idea capped against three calls adds 1 to capping and 3 to cappedPairs.
  int capping = 0, partial = 0, cappedPairs = 0, partialPairs = 0, stated = 0, other = 0;
  for (const std::string& idea : ideas) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    const AgainstResearch a = againstResearchCalls(r, calls, plain);
    capping += a.Capped > 0;
    partial += a.Partial > 0;
    cappedPairs += a.Capped;
    partialPairs += a.Partial;
    stated += statedOtherThanResearch(r);
    other += !readsResearch(r);
    // Details are printed only for ideas that lose score somewhere or read as another kind, so a
    // table without such ideas is just its summary line.
    if (a.Capped > 0 || a.Partial > 0 || !readsResearch(r))
      std::printf("    %s%s, capping %d, partial %d: %.60s...\n", familyName(r).c_str(),
                  r.Stated ? " stated" : "", a.Capped, a.Partial, idea.c_str());
  }
  std::printf(
      "%s: %zu ideas, %d capping a research call (%d pairs), %d partial against one (%d pairs), "
      "%d stating another mechanism, %d reading other than research\n",
      name, ideas.size(), capping, cappedPairs, partial, partialPairs, stated, other);
}

// Turns the question round: the proposals describe a kind of project without naming a programme,
// and the table counts how often calls of that same kind cap them.
void printProposalTable(const std::vector<CallReading>& calls) {
  int capping = 0, cappedPairs = 0, ownPairs = 0;
  for (const KindProposal& p : test_support::unstatedProposals()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(p.Text);
    int own = 0, capped = 0;
    for (const CallReading& c : calls) {
      // Calls without a family are passed over first, because the comparison of kinds needs a
      // value to look at.
      if (!c.Reading.Family || !ofKind(p.Kind, *c.Reading.Family)) continue;
      ++own;
      capped += ideaMatchMechanismCompatibility(r, c.Reading).Score < 50;
    }
    ownPairs += own;
    cappedPairs += capped;
    // One capped call is enough to count the proposal here, while cappedPairs shows how widespread
    // the capping is.
    capping += capped > 0;
    std::printf("    %s reads %s%s, capped by %d of %d calls of its kind: %.50s...\n",
                std::string(ideaMatchMechanismFamilyName(p.Kind)).c_str(), familyName(r).c_str(),
                r.Stated ? " stated" : "", capped, own, p.Text.c_str());
  }
  std::printf(
      "proposals naming no programme: %zu, %d capped by a call of their own kind (%d of %d "
      "pairs)\n",
      test_support::unstatedProposals().size(), capping, cappedPairs, ownPairs);
}

void printCommercialisationTable(const std::vector<CallReading>& calls,
                                 const ideaMatchMechanismReading& plain) {
  // The same ideas are measured twice: here for score lost against research calls, and below for a
  // false match with commercialisation calls. A change that improves one figure can worsen the
  // other.
  printResearchTable("research on startups, SBIR and technology transfer",
                     test_support::commercialisationResearchIdeas(), calls, plain);
  int same = 0, pairs = 0;
  for (const std::string& idea : test_support::commercialisationResearchIdeas()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    for (const CallReading& c : calls) {
      // A call without a family is unequal to any family, so it is skipped here without a separate
      // test.
      if (c.Reading.Family != ideaMatchMechanismFamily::Commercial) continue;
      ++pairs;
      // 88 is taken as the mark of two texts with the same mechanism. These are research ideas
      // about commercialisation, so a pair counted here is one where the topic was read as the
      // mechanism.
      same += ideaMatchMechanismCompatibility(r, c.Reading).Score == 88;
    }
  }
  std::printf(
      "  of them against commercialisation calls: %d of %d pairs read as the same mechanism\n",
      same, pairs);
}

void printStatedTable(const std::vector<CallReading>& calls) {
  int asStated = 0, capping = 0;
  for (const StatedApplication& a : test_support::statedApplications()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(a.Text);
    // Both parts are needed: the right family without a statement does not count, nor does a
    // statement of another family.
    const bool holds = r.Stated && r.Family == a.Family;
    asStated += holds;
    int capped = 0, partial = 0, research = 0;
    for (const CallReading& c : calls) {
      if (!researchCall(c.Reading)) continue;
      ++research;
      const std::int64_t score = ideaMatchMechanismCompatibility(r, c.Reading).Score;
      // Scores under 50 are capped and scores from 50 to 87 partial. From 88 up a call adds to
      // neither, so the two counts need not sum to the number of research calls.
      capped += score < 50;
      partial += score >= 50 && score < 88;
    }
    capping += capped > 0;
    std::printf("    %s%s: against %d research calls capped %d, partial %d: %.50s...\n",
                familyName(r).c_str(), r.Stated ? " stated" : "", research, capped, partial,
                a.Text.c_str());
  }
  std::printf("stated applications: %zu, %d read as stated, %d capped by a research call\n",
              test_support::statedApplications().size(), asStated, capping);
}

// Dev awards that state no other mechanism, each with a code-shaped sentence first.
void printAwardSentenceTable(const RelevanceFixture& f, const std::vector<CallReading>& calls,
                             const ideaMatchMechanismReading& plain) {
  int awards = 0, pairs = 0, capping = 0, partial = 0, stated = 0, turned = 0;
  for (const auto& a : f.Awards) {
    const ideaMatchMechanismReading alone = ideaMatchReadMechanism(a.Text);
    // Awards that state another mechanism by themselves are left out, so a statement found later
    // in this loop comes from the added sentence.
    if (statedOtherThanResearch(alone)) continue;
    // The award's own losses are the baseline. If it is capped against two calls alone and against
    // two with the sentence, nothing is counted; a third call makes the pair count as capping
    // anew.
    const AgainstResearch before = againstResearchCalls(alone, calls, plain);
    ++awards;
    for (const std::string& s : test_support::codeShapedSentences()) {
      // The sentence goes in front of the award, and the whole text is read again, so the result
      // shows what the sentence does in context and not by itself.
      const ideaMatchMechanismReading r = ideaMatchReadMechanism(s + " " + a.Text);
      const AgainstResearch after = againstResearchCalls(r, calls, plain);
      ++pairs;
      capping += after.Capped > before.Capped;
      partial += after.Partial > before.Partial;
      stated += statedOtherThanResearch(r);
      // An award may already read as another kind without stating it. Only those that read as
      // research before the sentence was added can be turned from it.
      turned += readsResearch(alone) && !readsResearch(r);
      if (after.Capped > before.Capped || after.Partial > before.Partial ||
          statedOtherThanResearch(r) || (readsResearch(alone) && !readsResearch(r)))
        std::printf("    %s %s: %.50s...\n", a.ID.c_str(), familyName(r).c_str(), s.c_str());
    }
  }
  std::printf(
      "awards + a code-shaped sentence first: %d awards x %zu sentences: %d capping a research "
      "call anew, %d partial against one anew, %d stating another mechanism, %d turned from "
      "research\n",
      awards, test_support::codeShapedSentences().size(), capping, partial, stated, turned);
}

void printStatementTables(const RelevanceFixture& f, const std::vector<CallReading>& calls) {
  // The second of the topic ideas serves as the plain research idea that the others are measured
  // against. Reordering that list changes the baseline, here and in the check of titled calls in
  // printTables.
  const ideaMatchMechanismReading plain = ideaMatchReadMechanism(researchTopicIdeas()[1]);
  printAwardSentenceTable(f, calls, plain);
  printResearchTable(
      "research ideas with code-shaped tokens, surnames, programme phrases and "
      "citations",
      test_support::codeShapedResearchIdeas(), calls, plain);
  printProposalTable(calls);
  printCommercialisationTable(calls, plain);
  printStatedTable(calls);
  test_support::printPlainStatementTables(f, calls);
  test_support::printKindReadingTables(calls);
}

// Every written text, dev award and call pasted (whole and as its synopsis
// alone) that drives a research call below 72 through the mechanism.
void printResearchFloor(const RelevanceFixture& f, const std::vector<CallReading>& calls) {
  // Gathers the written texts, the awards and two forms of each call in one list, then tests them
  // all against the same floor.
  std::vector<std::string> texts = test_support::allWrittenTexts();
  // Taken before the awards and calls are appended, since the summary line reports the written
  // texts separately.
  const std::size_t written = texts.size();
  for (const auto& a : f.Awards) texts.push_back(a.Text);
  for (const CallReading& c : calls) {
    texts.push_back(test_support::pastedCall(*c.Call));
    // The synopsis is added alone as well, so that a call is also tested without the help of its
    // title.
    texts.push_back(c.Call->Synopsis);
  }
  const test_support::BelowFloor below = test_support::researchCallsBelow72(texts, calls);
  std::printf(
      "texts driving a research call below 72 (%zu written, %zu awards, %zu calls whole and as "
      "their synopsis): %d texts, %d pairs\n",
      written, f.Awards.size(), calls.size(), below.Texts, below.Pairs);
}

void printTables(const RelevanceFixture& f) {
  // Read once and shared by every table below. Each entry is the reading of the unaltered call,
  // against which awards, ideas and altered pastes are scored.
  const std::vector<CallReading> calls = callReadings(f);
  int research = 0;
  for (const CallReading& c : calls) research += researchCall(c.Reading);
  std::printf("research calls: %d of %zu\n", research, calls.size());

  // Dev awards whose own text states no other mechanism than research and
  // caps no research call, each with a research sentence on a mechanism
  // word first.
  int awards = 0, pairs = 0, pairsCapping = 0, pairsStated = 0, pairsNotResearch = 0;
  // Keyed by award, its own reading and the first 40 characters of the sentence. Sentences of one
  // award that begin alike share a key, which is why a count is kept, and the map prints in sorted
  // order.
  std::map<std::string, int> bySentence;
  for (const auto& a : f.Awards) {
    const ideaMatchMechanismReading alone = ideaMatchReadMechanism(a.Text);
    // Leaves out awards that cap a research call or state another mechanism on their own, so
    // whatever is counted below is the effect of the added sentence.
    if (cappedResearchCalls(alone, calls) > 0 || statedOtherThanResearch(alone)) continue;
    ++awards;
    for (const std::string& s : researchTopicSentences()) {
      const ideaMatchMechanismReading r = ideaMatchReadMechanism(s + " " + a.Text);
      ++pairs;
      if (cappedResearchCalls(r, calls) > 0) {
        ++pairsCapping;
        ++bySentence[a.ID + " " + familyName(alone) + (alone.Stated ? " stated: " : ": ") +
                     s.substr(0, 40)];
      }
      pairsStated += statedOtherThanResearch(r) && !statedOtherThanResearch(alone);
      // Looks at the award alone too, because the filter above lets through awards that read as
      // another kind without stating it. Those cannot be turned from research.
      pairsNotResearch += readsResearch(alone) && !readsResearch(r);
    }
  }
  std::printf(
      "awards + a research sentence first: %d awards x %zu sentences: %d capping a research call, "
      "%d newly stating another mechanism, %d turned from research\n",
      awards, researchTopicSentences().size(), pairsCapping, pairsStated, pairsNotResearch);
  for (const auto& [s, n] : bySentence) std::printf("    %3d  %s...\n", n, s.c_str());

  // The same questions as for the awards, but on whole ideas. There is no text without the
  // mechanism word to compare with, so the counts are absolute and not changes.
  int ideasCapping = 0, cappedPairs = 0, ideasStated = 0, ideasNotResearch = 0;
  for (const std::string& idea : researchTopicIdeas()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    const int n = cappedResearchCalls(r, calls);
    cappedPairs += n;
    ideasCapping += n > 0;
    ideasStated += statedOtherThanResearch(r);
    ideasNotResearch += !readsResearch(r);
    if (n > 0 || statedOtherThanResearch(r))
      std::printf("    idea capping %d research calls: %.60s...\n", n, idea.c_str());
  }
  std::printf(
      "research ideas on mechanism words: %zu ideas, %d capping a research call (%d idea-call "
      "pairs), %d stating another mechanism, %d reading other than research\n",
      researchTopicIdeas().size(), ideasCapping, cappedPairs, ideasStated, ideasNotResearch);

  // Awards against their own programme's calls.
  int ownCapped = 0, ownPartial = 0, goldPairs = 0, goldPairsCapped = 0;
  for (const auto& a : f.Awards) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(a.Text);
    // Keeps the highest score among the calls of the award's own programme. With scores of 30 and
    // 72 the award is not capped, as one call suits it, but the pair at 30 still counts in
    // goldPairsCapped.
    std::int64_t best = 0;
    for (const CallReading& c : calls) {
      if (!a.Gold.contains(c.Call->ID)) continue;
      const std::int64_t score = ideaMatchMechanismCompatibility(r, c.Reading).Score;
      best = std::max(best, score);
      ++goldPairs;
      if (score < 38) {
        ++goldPairsCapped;
        std::printf("    award %s capped against %s %.60s\n", a.ID.c_str(), c.Call->ID.c_str(),
                    c.Call->Title.c_str());
      }
    }
    if (best < 38) {
      ++ownCapped;
      std::printf("    award %s (%s) capped against its own programme\n", a.ID.c_str(),
                  a.Program.c_str());
    } else if (best < 50) {
      // Best scores from 38 to 49 land here: above the limit for a capped award, but short of the
      // 50 that the checks ask of a free one.
      ++ownPartial;
    }
  }
  std::printf(
      "dev awards capped against every call of their own programme: %d (58-capped %d) of %zu; "
      "award-call pairs of their own programme capped: %d of %d\n",
      ownCapped, ownPartial, f.Awards.size(), goldPairsCapped, goldPairs);

  // Calls pasted whole, with the code out of brackets and without the last
  // sentence, against themselves.
  const auto selfMismatch = [&](const std::function<std::string(const Opportunity&)>& paste) {
    int n = 0;
    std::string ids;
    for (const CallReading& c : calls) {
      const auto [score, text, concern] =
          ideaMatchMechanismCompatibility(ideaMatchReadMechanism(paste(*c.Call)), c.Reading);
      // The wording is searched as well as the score, since a pair can score 50 or more and still
      // be described as a mismatch. The phrase must stay the same as in the compatibility text, or
      // this half finds nothing.
      if (score < 50 || text.find("program-purpose issue") != std::string::npos) {
        ++n;
        // At most twelve ids are listed, while the count in front of them covers all mismatches.
        if (n <= 12) ids += " " + c.Call->ID;
      }
    }
    return std::to_string(n) + (ids.empty() ? "" : ":" + ids);
  };
  std::printf("calls mismatched with themselves (capped or worded as a mismatch), of %zu:\n",
              calls.size());
  // The baseline for the variants below: with the text unaltered, a mismatch here comes from the
  // reading itself and not from something left out.
  std::printf("  pasted whole: %s\n", selfMismatch([](const Opportunity& o) {
                                        return test_support::pastedCall(o);
                                      }).c_str());
  // Only the title changes; the synopsis follows in full. It shows how far the reading depends on
  // the brackets around an activity code.
  std::printf("  code out of brackets: %s\n", selfMismatch([](const Opportunity& o) {
                                                return test_support::codeOutOfBrackets(o.Title) +
                                                       "\n\n" + o.Synopsis;
                                              }).c_str());
  std::printf("  last sentence dropped: %s\n",
              selfMismatch([](const Opportunity& o) {
                return test_support::withoutLastSentence(test_support::pastedCall(o));
              }).c_str());
  // Drops the title altogether, so the call must be recognised from its description alone.
  std::printf("  synopsis alone: %s\n",
              selfMismatch([](const Opportunity& o) { return o.Synopsis; }).c_str());
  // Tells how many titles the bracket variant really alters. For the rest, that variant only
  // repeats the call with its title as it was, so its mismatch count should be read against this
  // number.
  int changed = 0;
  for (const CallReading& c : calls)
    changed += test_support::codeOutOfBrackets(c.Call->Title) != c.Call->Title;
  std::printf("  (titles with a code in brackets: %d)\n", changed);

  // Calls whose title names a centre, hub, facility, fellowship, traineeship
  // or dissertation grant, and how their mechanism reads a research idea.
  static const RE2 titled(
      R"((?i)\b(cent(er|re)s?|hubs?|facilit(y|ies)|fellowships?|fellows|traineeships?|dissertation|research infrastructure)\b)");
  int titledCalls = 0, describedResearch = 0;
  // The same yardstick as in printStatementTables, so both places judge the calls with one idea.
  const ideaMatchMechanismReading plainResearch = ideaMatchReadMechanism(researchTopicIdeas()[1]);
  for (const CallReading& c : calls) {
    if (!RE2::PartialMatch(c.Call->Title, titled)) continue;
    ++titledCalls;
    const std::string text = ideaMatchMechanismCompatibility(plainResearch, c.Reading).Text;
    // Judges by the explanation shown to the user, not by the score. The phrase must match the
    // compatibility text word for word, or the count drops to zero without any call having
    // changed.
    if (text.find("structured primarily around research") != std::string::npos) {
      ++describedResearch;
      std::printf("    described as research: %s %.80s\n", c.Call->ID.c_str(),
                  c.Call->Title.c_str());
    }
  }
  std::printf(
      "calls titled as a centre, hub, facility, fellowship, traineeship or dissertation "
      "grant: %d, described as structured around research: %d\n",
      titledCalls, describedResearch);
  printStatementTables(f, calls);
  printResearchFloor(f, calls);
}

}  // namespace
}  // namespace orvanta

// Only the first argument is looked at, and one that is not recognised runs the table of rows.
int main(int argc, char** argv) {
  using namespace orvanta;
  const auto folder = test_support::relevanceFixtureFolder();
  const auto fixture = test_support::loadRelevanceFixture(folder);
  // An absent fixture counts as skipped, not failed: the program names the folder it looked in and
  // ends with status 0.
  if (!fixture) {
    std::printf("skipped: relevance fixture folder absent: %s\n", folder.string().c_str());
    return 0;
  }
  // Done before the modes branch, so the rows, the tables and the families all start from the same
  // pinned clock and catalogue.
  test_support::pinClockBeforeDeadlines(fixture->Catalogue);
  if (argc > 1 && std::string_view(argv[1]) == "--tables") {
    printTables(*fixture);
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "--families") {
    printFamilies(*fixture);
    return 0;
  }
  int held = 0, total = 0;
  for (const Row& row : rows()) {
    // Each row makes its idea and runs the whole match again, even when several rows share an
    // idea, so no row depends on the result of another.
    const Verdict v = row.Checks(replyFor(*fixture, row.Idea(*fixture)));
    ++total;
    if (v.Holds) ++held;
    std::printf("%s  %s: %s\n", v.Holds ? "holds " : "FAILS ", row.Name.c_str(), v.Shown.c_str());
  }
  std::printf("%d of %d rows hold\n", held, total);
  // The status is 0 however many rows fail. Anyone running this from a script has to read the
  // printed count or look for the FAILS lines.
  return 0;
}

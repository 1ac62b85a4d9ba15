/*
 * Supplies the written texts on which the mechanism reading is tried, in two opposing groups. One
 * uses codes, programme names and words such as "application" in other senses, and the reading is
 * expected to stay with research. The other proposes or states a different mechanism, and each
 * entry carries the family expected for it. Whole texts are read as they stand, while the single
 * sentences are joined to award texts by awardSentences(). Each function builds its table on the
 * first call and then returns the same constant object, so callers can keep references and
 * pointers to it.
 */
#include "support/plain_statement_cases.hpp"

namespace orvanta::test_support {

// Each entry is one string with the title as its first sentence and the abstract after it.
// printResearchIdeas() accepts a reading of research or of no family, and counts an idea when a
// research call scores it below the plain idea. Many of the codes come back elsewhere in this file
// as real statements: K23 is a keratin here and a career award in statementSentences(), P30 is a
// postnatal day here and a centre there, and S10 is a patient here and a microscope request in
// plainStatements(). The code alone therefore cannot settle the reading; the words around it must.
const std::vector<std::string>& otherSenseResearchIdeas() {
  // Adjacent literals are joined with nothing between them, so each continued line keeps its
  // trailing space; without it "how " and "acylation" would become one word. Only the comma ends
  // an entry. If one is dropped, two ideas merge, the table still compiles and its size falls by
  // one. Several codes occur in more than one sense on purpose of coverage: R42 is a histone
  // arginine in one idea and a diagnosis of dizziness in another, and K12 is a histone lysine, a
  // bacterial strain and a range of school grades. Keep such sets together when editing.
  static const std::vector<std::string> ideas = {
      // residues and histone marks, also after "propose", "seek" and "this"
      "Histone H3 lysine 18 crotonylation and innate immune memory. This proposal asks how "
      "acylation of K18 at inflammatory enhancers changes after a first exposure to endotoxin. "
      "We propose K18 crotonylation as a mark that outlasts acetylation, and will map both marks "
      "by CUT&Tag in macrophages and test whether blocking crotonyl-CoA synthesis erases trained "
      "immunity in mice.",

      "Phosphorylation of DARPP-32 at threonine 34 in reward learning. Dopamine D1 receptor "
      "signaling phosphorylates T34 and turns DARPP-32 into an inhibitor of protein "
      "phosphatase-1. We propose that T34 phosphorylation in direct-pathway neurons is needed to "
      "consolidate reward associations, and will test it with T34A knock-in mice and fiber "
      "photometry of a phosphorylation sensor.",

      "Keratin 23 and chemoresistance in microsatellite-stable colon cancer. K23 expression rises "
      "in tumors that respond poorly to chemotherapy. We are seeking K23 binding partners by "
      "proximity labeling in patient organoids and will test whether K23 loss restores "
      "sensitivity to 5-fluorouracil.",

      "Asymmetric dimethylation of histone H3 arginine 42 in muscle differentiation. CARM1 "
      "methylates R42 on the lateral surface of the nucleosome, where this R42 mark loosens DNA "
      "wrapping. We will test whether the R42 mark controls the transcriptional program of "
      "myoblast fusion, using histone mutants and single-molecule unwrapping assays.",

      "Hair keratins K25 and K32 in the inner root sheath and the cuticle. Mutations in K25 "
      "cause woolly hair, and K32 is the main keratin of the hair cuticle. We will image keratin "
      "assembly in growing follicles of K25 mutant mice and measure how each keratin sets the "
      "mechanical strength of the hair shaft.",

      "The catalytic aspartate D43 of a bacterial glycoside hydrolase. Our D43 mutant keeps "
      "substrate binding but loses activity. We will solve structures of D43 variants with "
      "substrate analogues and use kinetic isotope effects to test how D43 protonates the "
      "leaving group.",

      "Histone H3 threonine 32 phosphorylation at mitotic centromeres. Haspin and Aurora B "
      "phosphorylate H3 at T32 in early mitosis. We will follow T32 phosphorylation live with a "
      "genetically encoded sensor and test whether it recruits the chromosomal passenger "
      "complex to inner centromeres.",

      "Crotonylation of histone H4 at K8 and K12 in the sperm epigenome. This K12 mark is kept "
      "through protamine exchange at a few hundred promoters. We will map H4K12cr in human and "
      "mouse sperm and test whether it predicts gene expression in the early embryo.",

      // diagnoses coded as in health records, beside "parent" and brackets
      "Offspring of parents with bipolar disorder and the onset of mood episodes. Adolescents "
      "with a parent diagnosed with bipolar I disorder (F31) carry a high risk of mood disorder. "
      "We will follow 400 offspring for five years with actigraphy and interviews and test "
      "whether sleep irregularity predicts a first manic or depressive episode.",

      "Treatment-resistant recurrent major depression (rMDD) (F33) in veterans. About a third of "
      "veterans with recurrent depression do not respond to two antidepressants. Using records of "
      "90,000 veterans, we will estimate the effect of ketamine and of electroconvulsive therapy "
      "on readmission and suicide attempts.",

      "Smell disturbance (R43) and dizziness (R42) after SARS-CoV-2 infection in primary care. "
      "Both symptoms are recorded inconsistently in notes. We propose an application of natural "
      "language processing to 2 million clinical notes to estimate how long the symptoms last "
      "and which patients recover.",

      "Impacted third molars (K01.1) and dentofacial anomalies (K07) in adolescents. Whether "
      "early removal of impacted molars prevents crowding is debated. We will use dental records "
      "of 60,000 adolescents to compare crowding and complications after early and late "
      "removal.",

      "Dental caries (K02) in children after fluoride was removed from a city's water. Calgary "
      "ended water fluoridation in 2011 and resumed it in 2021. We will compare caries in 12,000 "
      "children across the two periods with a comparison city and estimate the effect of the "
      "fluoridation program.",

      "Barrett's esophagus (K22.7) surveillance intervals and cancer detection. Guidelines "
      "differ on how often patients without dysplasia need endoscopy. Using a national "
      "registry, we will model progression to adenocarcinoma and estimate cancer detected and "
      "endoscopies saved under each interval.",

      "Supraventricular tachycardia (R00.0) in athletes after myocarditis. Young athletes may "
      "return to sport too early after viral myocarditis. We will record rhythms with patch "
      "monitors in 500 athletes and test which imaging findings predict arrhythmia.",

      // time points, participants, strains and software named like codes
      "Adolescent binge ethanol and adult anxiety in rats. Our P30 group receives ethanol from "
      "postnatal day 30 to 45, and a P50 group from day 50 to 65. We will measure anxiety-like "
      "behavior and amygdala synaptic plasticity in adulthood and test whether the adolescent "
      "window is uniquely sensitive.",

      "Juvenile stress and the maturation of prefrontal inhibition. Mice are exposed to "
      "unpredictable stress from P20 to P30. We will record parvalbumin interneurons at P30 and "
      "P60 and test whether stress speeds or slows their maturation.",

      "Speech decoding from intracranial recordings in epilepsy patients. Twelve patients (S01 "
      "to S12) with implanted electrodes read sentences aloud; in patient S10 the grid also "
      "covered the insula. We will train decoders on the high-gamma activity and test whether "
      "insular signals improve decoding of vowels.",

      "Response times of low-cost gas sensors for wildfire smoke. The T90 response time of the "
      "electrochemical sensors we tested ranged from 20 seconds to four minutes. We will model "
      "how temperature and humidity change T90 and correct readings of 300 community monitors.",

      "Virtual reality exposure for fear of heights built in Unreal Engine 5. Our UE5 "
      "environment renders a glass bridge whose height the experimenter changes. We will test "
      "whether graded exposure in virtual reality reduces avoidance as much as exposure in vivo "
      "in 120 adults.",

      "Basal keratinocytes and wound closure in aged skin. In this proposal, our K14-CreER mice "
      "label basal cells before wounding. We will trace their progeny in young and aged skin "
      "and test whether aged basal cells migrate less.",

      "Fitness costs of antibiotic resistance in Escherichia coli K12. Our K12 strains carry "
      "single resistance mutations in rpoB and gyrA. We will measure growth and competition in "
      "the mouse gut and test whether compensatory mutations arise within weeks.",

      "School absences after hurricanes in K12 districts of the Gulf Coast. Our K12 cohort of "
      "3 million students spans five storms. We will estimate how long absence stays high after "
      "schools reopen and which students are slowest to return.",

      // programme acronyms as scientific terms
      "Mailed nicotine replacement therapy for smokers in rural counties. The state quitline's "
      "NRT program mails free patches and lozenges to callers. We will randomize 1,200 smokers "
      "to mailed NRT with or without text-message support and measure abstinence at six "
      "months.",

      "Degradation of thermoelectric couples in radioisotope thermoelectric generators. This RTG "
      "project measures how sublimation and dopant migration lower power over decades. We will "
      "age couples at high temperature and model the power an RTG delivers late in a deep-space "
      "mission.",

      "Internal ribosome entry sites of enteroviruses and translation under stress. We display "
      "each IRES track in the genome browser beside ribosome profiling data from infected cells. "
      "We will test which IRES structures recruit ribosomes when cap-dependent translation is "
      "shut off.",

      "The endocytic recycling compartment and polarity of epithelial cells. Rab11 carries "
      "cargo through the ERC to the apical membrane. We will image ERC dynamics in kidney "
      "organoids and test how its position sets the apical surface.",

      // programmes as the subject studied, in their own names
      "Do research experiences change who goes to graduate school? We will compare 1,800 "
      "participants of Research Experiences for Undergraduates sites with matched applicants "
      "who were not admitted and estimate the effect on graduate enrollment and degrees.",

      "Fish communities of a restored estuary over eight summers. Fish were seined each summer "
      "by participants of an REU program at the field station. We will relate species turnover "
      "to salinity and the removal of a tidal barrier.",

      "Postdoctoral fellowships and the gender gap in faculty hiring. Women hold fewer "
      "independent postdoctoral fellowships in physics. Using records of 9,000 applicants, we "
      "will estimate the effect of holding a postdoctoral fellowship on hiring into faculty "
      "posts.",

      "Shared instruments and productivity in chemistry departments. We will link 1,500 "
      "instruments bought through the Major Research Instrumentation program to publications "
      "of the groups that use them and estimate how access changes their output.",

      "Do Noyce scholarship recipients stay in high-need schools? We will follow 2,400 teachers "
      "who received Noyce scholarships and compare their retention with that of teachers "
      "prepared in the same programs without the scholarship.",

      "European Research Council grants and the mobility of scientists. We will estimate the "
      "effect of ERC grants on whether researchers move between countries, using applicants "
      "scored just above and below the funding line.",

      "Entrepreneurship courses and the ventures of scientists. We will survey 3,000 scientists "
      "who attended Innovation Corps courses and matched scientists who did not, and estimate "
      "the effect on company formation and patents.",

      // "parent", "program", "application", "proposal" and "fellowship" in other senses
      "Active metabolites of tamoxifen and the parent compound in breast tissue. Endoxifen is "
      "more potent than the parent drug, and its levels vary with CYP2D6 genotype. We will "
      "measure the parent compound and its metabolites in 300 biopsies and test whether topical "
      "application of endoxifen gel reaches therapeutic levels.",

      "Behavioral parent training for preschool children with ADHD. Parent training is the "
      "first-line treatment, but many families stop attending. We will randomize 300 families "
      "to a telehealth parent training program or to clinic sessions and measure attendance and "
      "child behavior.",

      "A home-based exercise program for older adults with heart failure. Our exercise program "
      "combines walking and resistance bands with weekly calls. We will randomize 240 adults to "
      "the program or usual care and measure walking distance and readmission.",

      "Gene regulatory programs of fin regeneration in zebrafish. After amputation, cells of the "
      "fin reactivate a developmental program. We will profile chromatin in single cells during "
      "regeneration and test which enhancers restart the program.",

      "Adaptive proposal distributions for Markov chain Monte Carlo. A poorly tuned proposal "
      "slows sampling of posterior distributions with strong correlations. We will develop "
      "proposals that learn the geometry of the posterior and prove that the chains remain "
      "ergodic, with applications to hierarchical models.",

      "Ballot proposals and turnout in local elections. Proposals on the ballot may draw voters "
      "to the polls. Using results of 14,000 municipal elections, we will estimate the effect of "
      "a contested proposal on turnout.",

      "A smartphone application for self-management of type 1 diabetes in adolescents. The "
      "application suggests insulin doses from meal photos. We will test its accuracy against "
      "dietitians and its effect on glucose control in a randomized trial.",

      "Fellowship training and outcomes of pediatric cardiac surgery. Surgeons with fellowship "
      "training in congenital heart surgery may have lower mortality. Using a national registry, "
      "we will compare outcomes by fellowship training and annual volume.",

      "Fellowship applications in cardiology and the interview process. Applicants submit "
      "fellowship applications to dozens of programs. We will analyze 20,000 applications and "
      "test whether preference signaling reduced the number of interviews per applicant.",

      "Church fellowship and loneliness in older adults. Fellowship groups may protect members "
      "from isolation. We will survey 2,000 adults twice and test whether taking part in "
      "fellowship predicts lower loneliness a year later.",
  };
  // Returned by reference to a static, so the table lasts until the program ends.
  // allWrittenTexts() takes the address of this call's result, which would not compile if the
  // function returned by value. printResearchIdeas() calls it once for the loop and again for the
  // size, and both see the same vector. The table is const, so a test that needs a changed text
  // has to copy the entry first.
  return ideas;
}

// awardSentences() puts each of these in front of an award with one space between, so the added
// sentence takes the place of the title and the award's own title becomes the second sentence. An
// entry therefore needs its own full stop and no trailing space. Two things are counted against
// it: the joined text reads as applying for something, or a research call without a title family
// scores it lower than the award alone. allWrittenTexts() does not include these sentences, so
// counts made over that list say nothing about them.
const std::vector<std::string>& otherSenseSentences() {
  // Some entries come within a word or two of a real statement. "We will analyze the K01
  // application process" holds a code followed by "application", just as "This K99 application
  // will prepare me" does in plainStatements(), yet here the application is the thing studied.
  // "This project extends my K99 award" cites an award already held, while "The proposed K23 award
  // will support my training" in statementSentences() asks for one. A rule that looked only for a
  // code beside such a noun would read both sides alike, so a change to the reading has to keep
  // these pairs apart.
  static const std::vector<std::string> sentences = {
      "Adolescents with a parent with bipolar disorder (F31) are at high risk.",
      "In this proposal, our K18-hACE2 mice lose smell after infection.",
      "This K12 mark controls a gene expression program in sperm.",
      "We will develop a sensor for clinical application.",
      "Recurrent major depression (MDD) (F32) in veterans is common.",
      "We propose T34 phosphorylation as a switch of reward learning.",
      "We are seeking K22 binding partners by proximity labeling.",
      "Our NRT program mails free patches to smokers.",
      "This RTG project tests thermoelectric couples.",
      "In this IRES project we map translation under stress.",
      "The department's REU program collected the samples.",
      "We will use this REU-style cohort as a study population.",
      "A history of the postdoctoral fellowship.",
      "This project extends my K99 award on cardiac repair.",
      "We will analyze the K01 application process and its success rates.",
  };
  // awardSentences() asks for this table again for every award it counts, so returning a reference
  // saves copying fifteen strings each time. The number of pairs is the product of both sizes: 10
  // counted awards give 150 other-sense pairs. An added sentence thus raises OtherPairs by the
  // number of counted awards, and a test that compares the counts with fixed numbers would have to
  // follow.
  return sentences;
}

// None of these texts gives a programme name or an activity code, so the mechanism can come only
// from what the text says will be done: a cohort finishing a bootcamp, a microscope installed for
// a region, a film moved to a pilot line. Kind is the answer set by hand, and printProposals()
// hands it to againstKind() whatever the reading was. If a centre proposal scored below 50 with
// two of nine centre calls, it would print as capped by 2 of 9 and add 1 to the proposals capped
// and 2 to the capped pairs.
const std::vector<KindProposal>& newWordProposals() {
  using F = ideaMatchMechanismFamily;
  // The split between Education and Career changes the printed label but not the calls an entry
  // meets, because ofKind() treats the two as one kind. With 5 education and 3 career calls, each
  // of the ten training and career entries is scored against all 8 and together they add 80 pairs.
  // Infrastructure, Center and Commercial match only themselves, so a wrong Kind there would
  // measure the text against the wrong calls. The career texts also describe a study, such as
  // surgical site infections or root cells, so a research topic in the text must not hide the
  // career plan around it.
  static const std::vector<KindProposal> proposals = {
      // training and workforce
      {F::Education,
       "A data-science bootcamp for analysts in public health departments. Each cohort of 25 "
       "analysts completes a twelve-week bootcamp of hands-on modules in programming, "
       "statistics and data visualization, taught by instructors from three universities. "
       "Participants finish with a capstone on their own department's data and a certificate."},
      {F::Education,
       "A paid apprenticeship in precision agriculture for rural high school graduates. "
       "Apprentices spend two days a week in courses at the community college and three days on "
       "partner farms operating drones, soil sensors and yield maps. Those who finish earn a "
       "credential recognized by regional employers."},
      {F::Education,
       "Course-based research for first-year biology majors. Every section of introductory "
       "biology will isolate soil bacteria that make antibiotics, so that 900 first-year majors "
       "a year take part in discovery. Instructors will be prepared in summer workshops, and we "
       "will follow persistence in the major."},
      {F::Education,
       "Near-peer tutoring in calculus for first-generation college entrants. Upper-level "
       "majors will lead weekly problem sessions and summer bridge courses for 200 entering "
       "first-generation students each year. We will track course grades and retention."},
      {F::Education,
       "Upskilling hospital pharmacists in pharmacogenomics. Pharmacists from 40 hospitals will "
       "complete online modules and case conferences on ordering and reading genetic tests, and "
       "earn a certificate. Each hospital will put a pharmacogenomics service in place."},
      {F::Education,
       "A graduate cohort in coastal hazards across engineering and social science. Thirty PhD "
       "candidates will take shared courses, do lab rotations across departments and complete "
       "internships with emergency management agencies, with team projects on flood risk."},
      // careers
      {F::Career,
       "Protected research time for a junior surgeon-scientist. Over five years I will reduce "
       "my clinical work to 25 percent, complete didactics in biostatistics and implementation "
       "science, and meet a committee of senior investigators each quarter, while I study "
       "surgical site infections. The plan prepares me to lead an independent program of "
       "research."},
      {F::Career,
       "My transition to an independent laboratory in plant immunology. I am a research "
       "associate preparing to start a tenure-track position. In the first phase I will learn "
       "single-cell methods with my advisor, and in the second I will establish my own group to "
       "study how root cells sense microbes."},
      {F::Career,
       "A plan for becoming an independent physician-investigator in sleep medicine. As a "
       "junior faculty member, I will gain skills in clinical trials and actigraphy under the "
       "guidance of two senior investigators, and carry out a pilot study of insomnia in cancer "
       "survivors."},
      {F::Career,
       "Dissertation completion support for a doctoral candidate in hydrology. This support "
       "will let me finish my dissertation on groundwater recharge in mountain basins, present "
       "at two conferences and prepare for an academic position."},
      // infrastructure
      {F::Infrastructure,
       "Installing a 300 kV cryo-electron microscope for use by any laboratory in the region. "
       "The microscope will be installed in a new vibration-isolated suite and operated by two "
       "staff scientists as a regional resource open to academic and industry groups."},
      {F::Infrastructure,
       "A GPU system for thirty research groups. We will replace our aging high-performance "
       "computer with a GPU system and fast storage that thirty groups in physics, biology and "
       "engineering will use, managed by the university's research IT office."},
      {F::Infrastructure,
       "Upgrading a marine station for year-round experiments. We will upgrade the power, "
       "seawater system and wet laboratories of the station and add a dormitory, so that "
       "visiting groups can run experiments in every season."},
      {F::Infrastructure,
       "An 800 MHz NMR spectrometer for the state's universities. We will buy an 800 MHz "
       "spectrometer with a cryoprobe and run it as a fee-based service that scientists from "
       "eleven campuses can book online, with remote access and sample shipping."},
      {F::Infrastructure,
       "A network of sensor towers across a university research forest. We will build twelve "
       "towers with soil, sap-flow and weather sensors and a data portal that any scientist or "
       "class can use, and operate the network for ten years."},
      // centres
      {F::Center,
       "A statewide collaborative for opioid overdose prevention. Nine universities, twenty "
       "county health departments and two tribal nations will form a collaborative with an "
       "administrative core, a data core and pilot projects chosen each year."},
      {F::Center,
       "An alliance of tribal colleges and universities for water quality. Four tribal colleges "
       "and two universities will form an alliance with shared laboratories, joint projects on "
       "arsenic in wells and an annual meeting of all partners."},
      {F::Center,
       "A data coordinating unit for a fourteen-site pediatric trial network. The unit will "
       "randomize participants, monitor data quality and safety across all sites and "
       "harmonize protocols for the network's trials."},
      {F::Center,
       "A new interdisciplinary institute for climate and health. The institute will bring "
       "together faculty from medicine, engineering and public policy, fund seed projects, host "
       "visiting scholars and run shared data services."},
      // commercial
      {F::Commercial,
       "Scaling up a biodegradable packaging film at our spin-off company. We will move "
       "production from 10 kg batches to a pilot line, cut the cost per square meter by half and "
       "ship samples to two food companies that have signed letters of intent."},
      {F::Commercial,
       "Founding a company to sell a low-cost ultrasound probe to rural clinics. We will set up "
       "the company, find distributors, price the probe and win our first paying buyers among "
       "clinics in three states."},
      {F::Commercial,
       "Pilot manufacturing of a point-of-care sepsis test by a university spinout. The spinout "
       "will build 5,000 cartridges on a pilot line, seek FDA clearance and sign supply "
       "agreements with hospital laboratories."},
      {F::Commercial,
       "Licensing a patented catalyst to a new venture. The venture will license the catalyst "
       "from the university, scale synthesis to tonne quantities and sign its first sales "
       "contracts with fertilizer producers."},
  };
  // allWrittenTexts() walks this table and unstatedProposals() in a single loop, which needs both
  // to be vectors of the same KindProposal type, and it copies only Text. The expected kind is
  // lost there, so that list can answer only questions that need no kind, such as how many texts
  // score below 72 with a research call. The order of entries is also the order of the printed
  // lines.
  return proposals;
}

// The statement does not always open the text. "This is a K01 resubmission" is a first sentence,
// but the sepsis text names its K99 application in the fourth sentence and the nitrate sensor its
// SBIR proposal in the fourth as well, both after lines that read like plain research. A reading
// that looked only at the title or the opening would miss them. printStatements() counts an entry
// as read only when the reading is marked as stated and its family equals the one given here; the
// right family without the mark is not enough.
const std::vector<StatedApplication>& plainStatements() {
  using F = ideaMatchMechanismFamily;
  // Family follows from the programme or code applied for, not from the topic: the single-cell
  // genomics text is Education because it renews an R25 course, and the battery text is Commercial
  // because of its SBIR application. Some entries carry distracting tokens as well. "A1" marks a
  // resubmission and stands right beside the R25 that decides the family, and the microscope text
  // mentions NIH-funded laboratories that are users, not the thing requested. The braces fill
  // Family first and Text second, in the order the struct declares them.
  static const std::vector<StatedApplication> applications = {
      {F::Career,
       "This is a K01 resubmission. In response to the reviewers, the research plan now focuses "
       "on two aims, and my mentors have added training in causal inference. I will study how "
       "neighborhood heat shapes kidney outcomes in older adults."},
      {F::Career,
       "Sepsis survivors often lose muscle and function for months. How mitochondria recover in "
       "their muscle is unknown. We found that mitophagy stays low for weeks after sepsis in "
       "mice. This K99 application will prepare me to lead a laboratory on muscle recovery "
       "after critical illness."},
      {F::Education,
       "Hydrology needs scientists who can use large data sets. With partners in three "
       "departments, we are applying for an NRT traineeship in data-intensive hydrology that "
       "will prepare 30 doctoral students."},
      {F::Infrastructure,
       "Solid-state chemistry at our university needs a single-crystal diffractometer. We submit "
       "a Major Research Instrumentation proposal to acquire one for eight research groups."},
      {F::Education,
       "This competing renewal of our T32 in pulmonary biology asks for six predoctoral "
       "positions a year. Trainees take courses in physiology and work in the laboratories of "
       "22 faculty."},
      {F::Commercial,
       "Our nitrate sensor works in the laboratory. We tested prototypes on four farms last "
       "year. Growers want a sensor that lasts a whole season. This SBIR Phase II proposal will "
       "take the sensor to field trials on 40 farms."},
      {F::Infrastructure,
       "This S10 request is for a confocal microscope with spectral detection. The microscope "
       "will serve 14 NIH-funded laboratories."},
      {F::Commercial,
       "Lithium-sulfur cells lose capacity quickly. Our cathode coating slows that loss. We "
       "plan to submit a Phase I SBIR application to scale the coating."},
      {F::Education,
       "This A1 resubmission of our R25 course in single-cell genomics answers the reviewers. "
       "The course will teach 24 participants each year."},
  };
  // Two separate demands are put on these texts. Each research call is expected to give the
  // partial fit, 72, or 88 when the call's title names a family, and no call of the text's own
  // kind is expected to cap it below 50. The two can fail apart: a research score of 60 takes a
  // text out of the all-partial count but does not count as capped, while a score of 49 does both.
  return applications;
}

// awardSentences() appends each of these to the end of an award after one space, so the award
// keeps its own title and the statement comes last, behind a whole abstract that says nothing of
// an application. One sentence must therefore carry the statement alone. The award's subject need
// not suit it: an award on any topic may end by asking for a diffractometer, and the reading is
// still expected to give Infrastructure and to mark the text as applying. A reading that applies
// but gives another family counts as missed.
const std::vector<StatedApplication>& statementSentences() {
  using F = ideaMatchMechanismFamily;
  // The entries vary the form of the statement: a code with "resubmission" or "renewal", a
  // programme name written out in full, a proposal submitted to a named program, a "proposed"
  // award, and the double code K99/R00, which still stands for one family, Career. The P30
  // sentence is the only one here that expects Center, and the diffractometer sentence the only
  // one for Infrastructure, so removing either leaves that family untried at the end of an award.
  // Commercial statements are found in plainStatements() instead.
  static const std::vector<StatedApplication> sentences = {
      {F::Career, "This is a K01 resubmission."},
      {F::Education, "With partners, we are applying for an NRT traineeship in hydrology."},
      {F::Infrastructure,
       "We submit a Major Research Instrumentation proposal to acquire a diffractometer."},
      {F::Education, "This competing renewal of our T32 asks for six positions."},
      {F::Center, "This P30 center application will establish a core center."},
      {F::Education, "We are submitting this proposal to the NSF REU Sites program."},
      {F::Career, "The proposed K23 award will support my training."},
      {F::Career, "This K99/R00 Pathway to Independence application supports my transition."},
  };
  // Each sentence costs one reading per counted award and one scoring against every research call,
  // so run time grows with the product of all three sizes. With 100 counted awards the eight
  // sentences give 800 pairs. A pair adds at most 1 to StatedOffThePartial, however many research
  // calls miss the partial fit, so that count can be compared directly with StatedPairs.
  return sentences;
}

}  // namespace orvanta::test_support

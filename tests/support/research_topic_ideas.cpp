/*
 * Holds two fixed lists of English research text whose wording overlaps with the vocabulary of
 * training grants, centres and fellowships, so a matcher that goes by words alone would be misled
 * by them. Each of the two functions builds its own list on its first call and afterwards hands
 * back a reference to that same list. They share no state, read no file and can be called in
 * either order. One list gives lone sentences that carry an ambiguous word with little context
 * around it; the other gives whole ideas, where the same word often comes back in the title and
 * the body.
 */
#include "support/research_topic_ideas.hpp"

namespace orvanta::test_support {

// The entries are grouped by the kind of ambiguity, but the groups exist only as comments: the
// caller gets one flat list and can't tell from an element which group it came from. Several
// entries pair two readings of one token. RTG is a generator in one sentence and yeast signaling
// in another, and K08 stands in a citation while K99 and S10 are residues. A new sentence should
// keep its ambiguous word as something studied, used or cited, since the header promises that no
// text here proposes a training programme, a centre or a fellowship.
const std::vector<std::string>& researchTopicSentences() {
  // Built once, when control first reaches this line; the language makes that safe when several
  // threads arrive together. Adjacent literals are joined by the compiler, so a comma is the only
  // thing that ends an entry, and a literal that continues on the next line needs its own trailing
  // space. Without the space after "insulin sensitivity in " the text would read "inolder adults".
  // Without the comma after "type 2 diabetes." the next sentence would be glued on as
  // "diabetes.Mice will undergo", and the list would be one entry shorter with no compile error.
  static const std::vector<std::string> sentences = {
      // training as an intervention, in people and animals
      "We will also test whether high-intensity interval training improves insulin sensitivity in "
      "older adults with type 2 diabetes.",
      "Mice will undergo eight weeks of treadmill training before the metabolic measurements.",
      "Resistance training alters the muscle fiber composition that we measure in aged rats.",
      "Computerized cognitive training sessions are delivered to participants to test effects on "
      "working memory.",
      "Dogs receive reward-based training to detect the volatile compounds emitted by infected "
      "plants.",
      "The training load of elite runners is recorded by wearable sensors throughout the season.",
      "Motor training of the impaired arm after stroke is paired with brain stimulation.",
      // teachers, students, trainees and the workforce as study subjects
      "We will survey teachers about their use of formative assessment and relate it to student "
      "achievement.",
      "Students' misconceptions about energy conservation are characterized with think-aloud "
      "interviews.",
      "Undergraduate students enrolled in introductory chemistry form the study population.",
      "Workforce shortages in rural nursing homes are modeled as a determinant of resident "
      "outcomes.",
      "Sleep loss among medical trainees during residency is related to the rate of medication "
      "errors.",
      "Mobility of postdoctoral researchers between countries is measured from bibliometric "
      "records.",
      "Early career concussions in professional football players are linked to later cognitive "
      "decline.",
      "Mentoring relationships among warehouse workers are examined as a predictor of job "
      "retention.",
      "Learners of a second language show distinct neural responses to grammatical errors.",
      "Doctoral students' publication productivity is compared across fields and funding sources.",
      "Surgeons who completed a fellowship in trauma care are compared with those who did not on "
      "patient mortality.",
      // museums, classrooms and curricula as settings or data
      "Body-size change is measured on natural-history museum specimens collected over the past "
      "century.",
      "Museum collections of bird skins provide the historical baseline for the plumage "
      "measurements.",
      "We will measure classroom air quality and relate particulate levels to respiratory "
      "symptoms.",
      "School-based vaccination clinics and classroom absenteeism records supply the outcome data.",
      "The curriculum content of 200 syllabi is coded to measure how often climate change is "
      "taught.",
      "Curricular changes in medical schools are evaluated as natural experiments on burnout.",
      "K-12 enrollment data from state agencies are linked to asthma hospitalizations.",
      "Teaching hospitals and non-teaching hospitals are compared on readmission rates.",
      "Educational attainment is included as a covariate in every model.",
      "Pedagogical agents in the tutoring software are manipulated to test effects on engagement.",
      // careers as an outcome
      "Careers of scientists are studied as an outcome using publication and funding records.",
      "Career trajectories of older workers in the Health and Retirement Study are the outcome.",
      // programme acronyms that are scientific terms
      "Nicotine replacement therapy (NRT) adherence is a secondary outcome of the trial.",
      "The HCV internal ribosome entry site (IRES) directs cap-independent translation, which we "
      "probe by mutational analysis.",
      "A radioisotope thermoelectric generator (RTG) powers the instrument package on the lander.",
      "Yeast mitochondrial retrograde (RTG) signaling controls the expression of these genes.",
      "Cre-IRES-GFP reporter mice mark the neurons that express the receptor.",
      "Transferrin accumulates in the endocytic recycling compartment (ERC) of the mutant cells.",
      // activity codes in citations and residues written like codes
      "Prior work showed that plaque inflammation predicts coronary events (K08 HL123456).",
      "This builds on our earlier findings on neural crest migration (R25 GM123456; T32 "
      "HL007894).",
      "Our pilot data were collected under an earlier award (F31 MH123456) and are published.",
      "Phosphorylation of histone H3 at S10 marks the condensing chromosomes in these cells.",
      "Substituting the K99 residue abolishes binding of the kinase to its substrate.",
      // other mechanism words as topics
      "Hub genes of the co-expression network are validated by knockdown.",
      "A synthetic consortium of gut bacteria is assembled to test colonization resistance.",
      "Reactor startup transients are simulated to bound the peak fuel temperature.",
      "Commercial fishing vessels carry the acoustic loggers that record the whale calls.",
  };
  // The reference stays valid until static objects are destroyed at program exit, so a caller may
  // keep it, or pointers into the strings, for the length of a test. Binding it to a plain auto
  // variable copies the whole vector; const auto& does not. Entries start with a capital or a
  // code-like word, end in their only full stop and carry no space at either end, so whoever adds
  // one to an abstract must supply the separator, or the last word before it and the first word of
  // the entry run together.
  return sentences;
}

// Each idea opens with a title closed by a full stop, then gives its reason and its method in the
// same paragraph, with no line break between them. The ambiguous word tends to recur: "training"
// occurs four times in the first idea, once in the title and three times in the body. The activity
// code K08 HL123456 likewise stands in both the title and the body of the macrophage idea, so
// dropping its first sentence still leaves one citation. Keep such repeats when editing, because a
// shortened idea puts a different question to the code under test.
const std::vector<std::string>& researchTopicIdeas() {
  // Blank lines between ideas are only for the reader; the comma after the last literal is what
  // separates them, and the comma after the final idea is allowed. The comment partway down splits
  // the list in two: ideas above it were there when the repeated-word rule was made, ideas below
  // it were written afterwards. That split is lost in the vector, where both parts are adjacent
  // elements. Add an idea that was used to tune the rule above the comment, not below it, or the
  // lower part stops being an independent check.
  static const std::vector<std::string> ideas = {
      "High-intensity interval training in older adults with type 2 diabetes. Exercise improves "
      "glucose control, but older adults rarely reach the intensity that changes insulin "
      "sensitivity. We propose a randomized trial comparing high-intensity interval training with "
      "moderate continuous training over twelve weeks in 180 adults aged 65 and older. Outcomes "
      "are insulin sensitivity by clamp, muscle mitochondrial capacity and falls. We will test "
      "whether training adaptations differ by frailty and sex.",

      "Body-size change in North American mammals over a century of warming. Natural-history "
      "museum specimens give a record of body size that predates modern climate change. We will "
      "measure skulls and limb bones of 12,000 museum specimens of 40 species collected since "
      "1900 and relate size to local temperature histories. Phylogenetic mixed models will test "
      "whether body size declined with warming, as Bergmann's rule predicts, and whether the "
      "response differs by diet and habitat.",

      "Classroom air quality and respiratory health in elementary schools. Children spend many "
      "hours in classrooms where ventilation is often poor. We will place low-cost sensors for "
      "carbon dioxide, fine particulate matter and volatile organic compounds in 300 classrooms "
      "and link the readings to daily symptom diaries and lung function of 2,000 children. "
      "Mixed models will estimate the effect of ventilation upgrades on asthma exacerbations and "
      "absence.",

      "Educational attainment and dementia risk across birth cohorts. Educational attainment is "
      "a strong predictor of later dementia, but its effect may have changed as schooling "
      "expanded. Using linked census and health records for 3 million adults, we will estimate "
      "how the association between years of schooling and dementia incidence changed across "
      "birth cohorts, using compulsory schooling reforms as natural experiments.",

      "The careers of scientists after a retracted paper. Careers in science depend on "
      "reputation, and retractions may damage the careers of coauthors. We will assemble "
      "publication, citation and funding records of 40,000 scientists and compare the "
      "productivity and mobility of coauthors of retracted papers with matched controls. The "
      "study measures how career outcomes depend on seniority and on the reason for retraction.",

      "Nicotine replacement therapy (NRT) sampling in emergency departments. Smokers seen in "
      "emergency departments rarely receive cessation support. We propose a pragmatic "
      "randomized trial in which smokers receive a two-week supply of NRT patches and lozenges "
      "or brief advice alone. Biochemically verified abstinence at six months is the primary "
      "outcome; we will also study which smokers use NRT and how cost-effective sampling is.",

      "Structure and dynamics of the hepatitis C virus IRES. The internal ribosome entry site "
      "(IRES) of hepatitis C virus recruits the ribosome without a cap. We will use cryo-electron "
      "microscopy and single-molecule fluorescence to capture intermediate states of the IRES "
      "bound to the 40S subunit and to eIF3. Mutational analysis will test how domain II of the "
      "IRES positions the start codon, informing antivirals that target translation.",

      "Radioisotope thermoelectric generator (RTG) degradation modeling. Deep-space missions "
      "rely on RTG power whose output decays with fuel and thermocouple aging. We will develop "
      "physics-based models of thermoelectric material degradation, calibrate them with "
      "accelerated aging experiments, and predict the power of an RTG over a 20-year mission "
      "with uncertainty bounds.",

      "Macrophage efferocytosis in atherosclerosis (K08 HL123456). Defective clearance of dead "
      "cells enlarges the necrotic core of plaques. Building on our prior work (K08 HL123456), "
      "we will test whether restoring the receptor MerTK on macrophages shrinks necrotic cores "
      "in mice and relate MerTK cleavage to plaque features in human endarterectomy samples.",

      "Teacher stress and student achievement. Teachers report high stress, and stressed teachers "
      "may leave the profession or teach less effectively. We will collect cortisol and survey "
      "measures from 600 teachers over two school years and link them to student test score "
      "growth and classroom observations. The study tests whether teacher stress mediates the "
      "effect of school climate on student achievement.",

      "Sleep timing and academic performance in college students. Students often sleep late and "
      "little. We will track sleep with wrist actigraphy in 1,500 first-year students and relate "
      "sleep timing and duration to grades, using class start times assigned at random as an "
      "instrument. We hypothesize that late sleep timing lowers grades independently of duration.",

      "How history textbooks describe epidemics. Curricula shape what citizens know about past "
      "epidemics. We will digitize 400 United States history textbooks published from 1900 to "
      "2020 and use natural language processing to measure how the curriculum presents the "
      "1918 influenza, polio and HIV. The study tests whether coverage follows public health "
      "events or political change.",

      "Automation and the manufacturing workforce. Industrial robots change the demand for "
      "workers. We will combine plant-level robot adoption data with employer-employee records "
      "to estimate effects on wages, employment and the tasks of the workforce, and test whether "
      "local labor markets with more community colleges absorb displaced workers faster.",

      "Motor skill acquisition in surgical trainees. How surgical trainees learn laparoscopic "
      "skills is poorly understood. We will record hand kinematics and eye movements of 80 "
      "surgical trainees over a year of simulator practice and fit computational models of motor "
      "learning to identify which error signals predict improvement. The results will test "
      "theories of skill acquisition in a complex real-world task.",

      "Career outcomes of postdoctoral researchers. Most postdoctoral researchers do not obtain "
      "faculty positions. Using linked survey, tax and publication data on 25,000 former "
      "postdoctoral researchers, we will estimate how postdoctoral duration, field and mentor "
      "prestige affect earnings and the probability of an academic career, with attention to "
      "gender and citizenship.",

      "Olfactory detection of disease by trained dogs. Dogs can be trained to detect volatile "
      "compounds, but what they detect is unknown. We will train twelve dogs to discriminate "
      "samples from infected and uninfected plants, then use gas chromatography and mass "
      "spectrometry with fractionated samples to identify the compounds the dogs use, and test "
      "electronic noses built on those compounds.",

      "Cognitive training and brain plasticity in older adults. Whether cognitive training "
      "transfers to untrained abilities is debated. We propose a trial of adaptive working "
      "memory training versus active control in 240 adults aged 65 to 80, with magnetic "
      "resonance imaging before and after, to test whether training changes frontoparietal "
      "connectivity and whether those changes predict transfer.",

      "Robot-assisted motor training after stroke. We will test whether robot-assisted training "
      "of the impaired arm combined with transcranial stimulation improves recovery more than "
      "training alone. A randomized trial of 150 patients in the subacute phase will measure arm "
      "function, corticospinal excitability and the kinematics of reaching.",

      "Visitor movement and attention in science museums. How visitors move through exhibits "
      "determines what they see. We will track 5,000 anonymized visitor paths with ceiling "
      "cameras in two science museums and model attention as a function of exhibit layout, "
      "crowding and group composition, testing predictions of optimal foraging theory.",

      "Gender gaps among early-career researchers in grant success. Early career investigators "
      "face steep competition for funding. We will analyze 200,000 applications to a national "
      "funder with reviewer scores and text of the reviews to test whether gender gaps in success "
      "arise in reviewer scores, in panel discussion, or in the decision to reapply.",

      "Teacher-student distillation for efficient speech recognition. Large speech models are "
      "costly to run. We will develop knowledge distillation methods in which a small student "
      "network learns from a large teacher network on unlabeled audio, with curriculum learning "
      "that orders examples by difficulty, and measure word error rates on low-resource "
      "languages.",

      "Curriculum learning for robot manipulation. Reinforcement learning agents learn faster "
      "when tasks are ordered by difficulty. We will develop algorithms that generate a "
      "curriculum of manipulation tasks automatically from the agent's progress and test them on "
      "real robots folding cloth and assembling parts, comparing training time and success.",

      "Retrograde RTG signaling in yeast aging. The mitochondrial retrograde (RTG) pathway "
      "signals mitochondrial dysfunction to the nucleus. We will map targets of the Rtg1 and "
      "Rtg3 transcription factors across the yeast replicative lifespan and test how RTG "
      "signaling extends lifespan through metabolic rewiring.",

      "Cell-type specific labeling with Cre-IRES-GFP mice. We will use Cre-IRES-GFP reporter "
      "mice to mark neurons that express the oxytocin receptor and record their activity with "
      "fiber photometry during social behavior. Chemogenetic silencing will test whether these "
      "neurons are needed for social recognition memory.",

      "Membrane traffic through the endocytic recycling compartment. The endocytic recycling "
      "compartment (ERC) returns receptors to the cell surface. We will image the ERC with "
      "lattice light-sheet microscopy and test how the small GTPase Rab11 and its effectors "
      "sort cargo for recycling in polarized epithelial cells.",

      "Histone H3 serine 10 phosphorylation in chromosome condensation. Phosphorylation of "
      "histone H3 at S10 accompanies mitosis, but its role in condensation is unclear. Using "
      "engineered histone mutants and super-resolution microscopy, we will test how S10 "
      "phosphorylation changes chromatin compaction and condensin loading.",

      "Student mental health after the transition to college. Depression often begins in early "
      "adulthood. We will follow 3,000 students from high school through the second year of "
      "college with smartphone sensing and monthly surveys, and model how social network change "
      "and sleep predict the onset of depressive symptoms.",

      "School lunch nutrition and childhood obesity. K-12 schools changed meal standards in "
      "2012. Using body mass index records of 1.2 million students and the timing of meal "
      "standard adoption across districts, we will estimate the effect of healthier school meals "
      "on obesity and test whether effects differ by household income.",

      "Noise in classrooms and children's speech perception. Classrooms are often noisy. We will "
      "measure reverberation and noise in 150 classrooms and test speech perception and "
      "listening effort of 900 children, with and without hearing loss, to model how room "
      "acoustics affect understanding of teachers.",

      "Vaccine hesitancy among health care workers. Hesitancy in the health workforce can "
      "influence patients. We will survey 10,000 nurses and physicians and link responses to "
      "vaccination records to model how trust, workplace mandates and peer behavior shape "
      "uptake, using a randomized messaging experiment within the survey.",

      "Second-language learners and grammatical processing. Adult learners of a second language "
      "often struggle with grammar. We will record event-related potentials from 120 learners of "
      "Spanish over a year of study and test whether sensitivity to agreement errors emerges "
      "gradually or suddenly, as competing theories of acquisition predict.",

      "Career interruptions and women's earnings in medicine. Physicians who take parental leave "
      "may earn less later. Using payroll data from 60 health systems, we will estimate the "
      "effect of leave timing on earnings trajectories, promotion and specialty choice.",

      "Hub neurons in the developing hippocampus. Hub neurons coordinate network synchrony in the "
      "developing brain. We will identify hub neurons with two-photon imaging in neonatal mice, "
      "ablate them optogenetically, and test how the loss of hubs changes the maturation of "
      "place cell activity.",

      "Assembly of a synthetic gut bacterial consortium. A defined consortium of gut bacteria "
      "may resist pathogen colonization. We will assemble consortia of 20 strains in gnotobiotic "
      "mice and test which metabolic functions confer resistance to Clostridioides difficile.",

      "Teaching hospital status and surgical outcomes. Patients treated at teaching hospitals may "
      "fare differently. Using Medicare claims, we will compare mortality and complications after "
      "major surgery between teaching and non-teaching hospitals, with hospital distance as an "
      "instrument for where patients are treated.",

      "Pedagogical agents and engagement in tutoring systems. We will vary the appearance and "
      "feedback of pedagogical agents in an algebra tutoring system used by 20,000 students and "
      "test with randomized experiments whether agents change persistence, errors and learning "
      "gains.",

      "Predicting bird migration from museum collections and radar. We will combine weather "
      "radar with dates of museum specimens collected since 1880 to reconstruct changes in the "
      "timing of bird migration and test whether species that shifted their timing declined "
      "less.",

      "Thermal stress in commercial broiler houses. Heat stress reduces the welfare and growth of "
      "broilers in commercial houses. We will instrument 40 houses with temperature, humidity "
      "and ammonia sensors and model how ventilation strategies affect mortality and growth "
      "during heat waves.",

      "Curricular reform and physician burnout. Medical schools changed their curricula to "
      "pass-fail grading at different times. We will use these changes as natural experiments "
      "to estimate the effect of grading on student burnout, depression and later performance in "
      "residency.",

      "Mentorship networks in academic chemistry. Mentors shape the careers of their trainees. "
      "Using genealogy records of 100,000 chemists, we will test whether trainees of mentors in "
      "dense collaboration networks publish more and remain in research longer, using the "
      "deaths of mentors as shocks.",

      // Written after the rule that reads one repeated word, or a word the
      // idea studies, as the research's setting or subject, to check it on
      // ideas it was not made from.
      "Commercial fisheries and the collapse of cod stocks. Commercial landings records from "
      "1950 onward document the decline. We will fit age-structured models to landings and "
      "survey data to estimate how fishing pressure and warming interacted.",

      "Small business lending after natural disasters. Small businesses often close after "
      "floods. We will link loan records to county flood declarations and estimate the survival "
      "of small businesses over five years.",

      "Airport hubs and the spread of influenza. Passenger traffic through major hubs may "
      "accelerate seasonal epidemics. We will combine flight networks with surveillance data to "
      "estimate how hub connectivity changes the timing of epidemic peaks.",

      "Aging civil infrastructure and bridge failure. Much infrastructure built in the 1960s is "
      "reaching the end of its design life. We will fit 12 bridges with strain gauges and model "
      "fatigue crack growth under traffic loading.",

      "Teacher expectations and math anxiety in middle school. Teachers' beliefs about ability "
      "may be transmitted to students. We will survey 300 teachers and 6,000 students and test "
      "whether teacher expectations predict changes in student math anxiety.",

      "Nurse workforce turnover and hospital mortality. Hospitals with high nurse turnover may "
      "provide worse care. We will link state licensing records to hospital outcomes and "
      "estimate the effect of turnover on 30-day mortality.",

      "Social learning of tool use in wild chimpanzees. Juveniles acquire nut cracking by "
      "watching their mothers, a form of teaching that primatologists still debate. We will "
      "film 40 mother-infant pairs and model how observation frequency predicts the age at "
      "first successful cracking.",

      "Lead exposure recorded in museum feathers. Feathers of birds held in museums preserve a "
      "record of atmospheric lead. We will measure lead isotopes in 2,000 feathers spanning 150 "
      "years and relate them to the use of leaded gasoline.",

      "Religious fellowship and loneliness in older adults. Church fellowship groups may buffer "
      "social isolation. We will analyze panel data from 8,000 adults to test whether "
      "participation in fellowship groups predicts lower loneliness.",

      "Heat acclimation training in firefighters. Firefighters face extreme heat during "
      "rescues. We will randomize 80 firefighters to a ten-day heat acclimation training "
      "protocol and measure core temperature during simulated rescues.",

      "Technology transfer offices and university patenting. Technology transfer offices vary "
      "widely in size. We will assemble licensing data from 150 universities and estimate how "
      "office staffing affects licensing income.",

      "Sleep and decisions of startup founders. Startup founders often work long hours. We will "
      "record sleep by actigraphy in 120 founders and test how sleep loss predicts risky "
      "choices in a laboratory task.",

      "Binge drinking among undergraduates. Undergraduates drink most heavily in the first "
      "weeks of a semester. We will collect daily diaries from 900 students at three "
      "universities and model how peer networks shape drinking episodes.",

      "Shared bathrooms in hospital facilities and infection spread. Hospital facilities with "
      "shared bathrooms may spread Clostridioides difficile. We will map bathroom layouts in 60 "
      "hospitals and relate them to infection rates.",

      "Reading fluency growth in the early grades. Curriculum-based measures of oral reading "
      "are given three times a year. We will model growth trajectories of 20,000 first graders "
      "and test whether early slopes predict third-grade comprehension.",

      "Early-career hearing loss in orchestra musicians. Orchestra musicians are exposed to "
      "loud sound from the start of their careers. We will measure hearing thresholds in 300 "
      "musicians and relate cumulative exposure to threshold shifts.",

      "Community health worker outreach and diabetes control. Outreach visits may improve "
      "medication adherence. We will randomize 600 patients to home outreach or usual care and "
      "compare HbA1c at 12 months.",

      "Scattered light noise in gravitational-wave detectors. Scattered light couples "
      "vibrations of the instrumentation into the strain signal. We will model scattering paths "
      "and test ways to damp the instrumentation.",

      "School start times and adolescent sleep. Several K-12 districts delayed their start "
      "times after 2015. We will use district attendance records and wearable sleep data to "
      "estimate the effect of later starts on sleep duration.",

      "Legal scholarship in appellate courts. Courts increasingly cite legal scholarship. We "
      "will code 50,000 appellate opinions and estimate how citation of scholarship changes "
      "with the judges' backgrounds.",
  };
  // As with the sentences, the caller gets the one shared vector and not a copy, and it must be
  // treated as read-only because later callers see the same strings. The school lunch idea
  // contains "1.2 million", so a splitter that ends a sentence at every full stop also cuts inside
  // that number. Tests that count sentences or drop one should allow for this. If building the
  // list throws, for example when memory runs out, the static is left unbuilt and the next call
  // tries again.
  return ideas;
}

}  // namespace orvanta::test_support

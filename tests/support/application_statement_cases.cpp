/*
 * Supplies fixed sample texts for checking whether a passage is recognised as stating its own
 * grant application. The expectation lies in the table a text sits in: two tables pair each text
 * with the mechanism family it states, and three hold bare strings because there is no family to
 * report. Some wordings recur across tables with small changes, so the tables are best read
 * against one another. Nothing here classifies text, and the functions share no state, so they can
 * be called in any order.
 */
#include "support/application_statement_cases.hpp"

namespace orvanta::test_support {

// These are near misses for the wording in closedFormStatements(). "We propose T34 phosphorylation
// as a readout" opens like "We propose an NRT traineeship", but the noun after the code is a
// process and not an award. Likewise "We will request the GRFP applicant records" asks for
// records, not for the fellowship. A new entry has to state nothing even when read alone, since it
// may open or close the abstract it is put into.
const std::vector<std::string>& unstatedApplicationSentences() {
  // The static local is built once, on the first call, and lives until the program ends, which
  // keeps the returned reference valid. Adjacent literals without a comma are joined, so "...which
  // contacts the " and "substrate." form one sentence. Leaving out the comma between two entries
  // would still compile and would silently merge two cases into one.
  static const std::vector<std::string> sentences = {
      // an application noun before the code, joined by "of" or "for"
      "These structures contradict the proposal of R25 as the anchor residue of the dimer.",
      "Application of T34 phospho-specific antibodies shows the mark in every striatal neuron.",
      "We will follow the renewal of the K18-deficient intestinal epithelium after irradiation.",
      "The cohort was defined from claims submission of ICD-10 F32 codes between 2015 and 2020.",
      "These data support the proposal of T32 as the phosphorylation site of the kinase.",
      "Submission of R43 codes for smell loss rose sharply after 2020.",
      "Our proposal for K18 as a biomarker rests on its release from dying hepatocytes.",
      "The request for K23 variants in the exome data returned 40 carriers.",
      // an applying verb or "our" a few words before a code that a verb or a
      // conjunction follows
      "We propose that D43 is the general acid of the glycosidase.",
      "Of all the residues we mutated, the strongest candidate is K23, which contacts the "
      "substrate.",
      "Veterans seeking care for F32 or F33 diagnoses are eligible for the trial.",
      "Our K18 and K19 immunostaining marks the ductular reaction in every biopsy.",
      "We propose K18 as a serum biomarker of liver injury in alcoholic hepatitis.",
      "We request that the D43 residue be mutated by the protein core.",
      "We submit that F32 codes undercount depression in primary care.",
      "We seek K23 binding partners by proximity labeling in patient organoids.",
      "We will seek K18 mutations in 200 patients with cryptogenic cirrhosis.",
      "We propose T34 phosphorylation as a readout of dopamine signaling.",
      "We propose a K23-like mentoring model for surgical residents as the intervention.",
      "We will resubmit the R25 variant data to ClinVar after curation.",
      "We apply the K12 curriculum standards of each state to the science lessons we code.",
      "We seek to explain why the K18 filament network collapses under stress.",
      "Our P30 and P50 cohorts were weaned early and housed alone.",
      // "this", "our", "the present" or "the proposed" before a code that
      // names a kind of another noun
      "The proposed R25 substitution abolishes binding in every assay.",
      "The present R25 variant is found in two percent of carriers.",
      "This K18 antibody is used at 1:500 on every section.",
      "This R42 mark loosens DNA wrapping on the nucleosome.",
      "Our T32 trainees will serve as blinded raters of the videos.",
      "Our U01 consortium partners have already collected the samples.",
      // an application noun after the code that is past, negated, plural or
      // someone else's
      "The K99 application that our postdoc submitted last year was not funded.",
      "Reviewers of my K99 application asked for more preliminary data on the knock-in line.",
      "My F31 application was funded in 2022, and the data presented here came from it.",
      "We will code each GRFP application in a de-identified archive for its use of hedges.",
      "We will analyze 300 K99 applications submitted between 2008 and 2018.",
      "Funding was requested through the K99/R00 mechanism in 2019 but was not awarded.",
      "We are not applying for a K99/R00 because the eligibility window has closed.",
      "I did not submit the F31 application after my advisor moved.",
      "Students who apply for a GRFP fellowship are more likely to finish the doctorate.",
      "Applicants seek a K23 award more often when their mentors are senior.",
      "Investigators who request an S10 instrument must share it with other groups.",
      "The company submits SBIR proposals every year, and we study its patents.",
      "Each F31 applicant in the archive is coded for the gender of the sponsor.",
      "The grant renewal of a K12 program at a partner school was declined in 2020.",
      // awards held or extended
      "In my postdoctoral fellowship at a marine station, I found that the larvae settle at "
      "night.",
      "This study extends the work of my career development award on kidney injury.",
      "I previously held an F32 fellowship in structural biology.",
      "My K08 award ended in 2021, and the cohort it built is followed here.",
      "During my K01 award I built the cohort that this proposal follows.",
      "Our laboratory is supported by a K23 award to the first author.",
      // programmes, sites, records, recipients or applicants studied
      "We propose to survey every REU site funded between 2010 and 2020 about its alumni.",
      "Trainees from our T32 program will be recruited as participants in the sleep study.",
      "We propose to interview Noyce scholarship recipients about their first year of teaching.",
      "We propose to compare NRT trainees with other doctoral students in time to degree.",
      "The SBIR program records of 4,000 firms will be linked to patent data.",
      "We will request the GRFP applicant records from the agency under a data use agreement.",
      "Career development award recipients in our sample will be surveyed about mentoring.",
      "We are applying machine learning to K99 award abstracts to trace topics over time.",
      // residues, keratins, diagnoses, mouse ages and grade bands
      "We study the hepatoprotective role of keratin 18 (K18).",
      "We studied mice at postnatal day 30 (P30).",
      "Depression was defined by its diagnosis code (F32).",
      "Mice aged P20 to P30 received the drug, and we propose that the P30 window is critical.",
      "K12 grade bands are compared across districts that propose new literacy programs.",
      "Diagnoses were coded as F31, F32 or F33 in the registry.",
      "This proposal tests whether lysine K63 chains recruit repair factors.",
      "Our proposal is to test K18 as a biomarker of liver injury.",
  };
  return sentences;
}

// A bracketed ending does not settle what a title means: "Hepatoprotective Role of Keratin 18
// (K18)" ends just as "Institutional Training Program in Cardiovascular Research (T32)" does in
// statedTitleLines(), yet its bracket abbreviates a protein.
const std::vector<std::string>& researchTitleLines() {
  // The strings carry no line break, so whoever puts a title above an abstract has to add one;
  // otherwise the title runs into the first sentence.
  static const std::vector<std::string> titles = {
      "REU Site Alumni: A Ten-Year Follow-Up of Career Paths in the Geosciences",
      "Hepatoprotective Role of Keratin 18 (K18)",
      "Prefrontal Maturation at Postnatal Day 30 (P30)",
      "Sleep in Veterans with Recurrent Depression (ICD-10 F33)",
      "The K23 Residue and Substrate Binding of a Bacterial Kinase",
  };
  return titles;
}

// The family follows the mechanism, not the topic or the wording: an F31 fellowship counts as
// Career, while a T32 or an NRT traineeship counts as Education. A code is not required, as "We
// submit a Major Research Instrumentation proposal" gives Infrastructure from the programme's name
// alone.
const std::vector<StatedApplication>& closedFormStatements() {
  using F = ideaMatchMechanismFamily;
  static const std::vector<StatedApplication> statements = {
      // the text or its authors apply for, seek or request the mechanism
      {F::Career, "We are applying for a K99/R00 award to study cardiac regeneration."},
      {F::Career, "I seek support as a K99/R00 candidate in computational neuroscience."},
      {F::Career, "Funding is requested through the K99/R00 mechanism."},
      {F::Career,
       "I will study sleep in adolescents with depression (applying for the K23 "
       "Patient-Oriented Research Career Development Award)."},
      {F::Education, "We request support through the T32 mechanism for six trainees a year."},
      {F::Infrastructure,
       "We submit a Major Research Instrumentation proposal to acquire a diffractometer."},
      {F::Infrastructure, "We are requesting an S10 award for a confocal microscope."},
      {F::Education, "We propose an NRT traineeship in data-intensive hydrology."},
      {F::Education, "With partners, we are applying for an NRT traineeship in hydrology."},
      {F::Career, "I am applying for a K08 to study airway repair."},
      {F::Career, "We seek a mentored K23 award in child psychiatry."},
      {F::Career, "I will apply for an F31 fellowship to support this dissertation research."},
      {F::Infrastructure,
       "We will submit a Shared Instrumentation Grant application for a mass spectrometer."},
      {F::Infrastructure,
       "This proposal requests a Major Research Instrumentation award for a cryo-electron "
       "microscope."},
      // this, our, the present or the proposed application as a subject
      {F::Career, "This K01 resubmission responds to every point the reviewers raised."},
      {F::Education, "Our T32 renewal asks for six predoctoral positions a year."},
      {F::Center, "The proposed P30 application will establish a core center for diabetes."},
      {F::Commercial,
       "The present SBIR Phase I proposal establishes the feasibility of a nitrate sensor."},
      {F::Career, "This F32 proposal describes two years of mentored training in genomics."},
      {F::Career, "Our K99/R00 application proposes mentored research on airway repair."},
      // this is an application
      {F::Career, "This is a K01 resubmission."},
      {F::Career, "This is an F31 application in behavioral neuroscience."},
      {F::Commercial, "This is a Phase I SBIR application from a two-person small business."},
  };
  return statements;
}

// The code labels the whole line, standing at its end or just before "Clinical Trial Optional".
// Brackets are not required: the K23 title has none, and the P30 title keeps the trial phrase
// inside them.
const std::vector<StatedApplication>& statedTitleLines() {
  using F = ideaMatchMechanismFamily;
  // These titles must stay alone on their line. The K99/R00 one reappears in
  // applicationsOutsideTheForms() followed by a full stop and prose, and there it is listed as
  // stating nothing.
  static const std::vector<StatedApplication> titles = {
      {F::Career, "Pathway to Independence in Cardiovascular Imaging (K99/R00)"},
      {F::Career, "Sleep and Mood in Adolescents with Depression K23 Clinical Trial Optional"},
      {F::Education, "Institutional Training Program in Cardiovascular Research (T32)"},
      {F::Center, "Center for Diabetes Translation Research (P30 Clinical Trial Optional)"},
  };
  return titles;
}

const std::vector<std::string>& applicationsOutsideTheForms() {
  // Each entry is a text of two sentences in one string. A literal that breaks between words ends
  // in a space, but "photon-" has none, so that it joins the next literal as "photon-counting".
  static const std::vector<std::string> texts = {
      "This REU Site will host ten undergraduates each summer for research in coastal ecology. "
      "Students will be mentored by faculty and attend workshops on scientific communication.",
      "Institutional training grant (T32) application in cardiovascular research. This T32 "
      "program will support six predoctoral and four postdoctoral trainees each year, with "
      "courses, mentoring and research in the laboratories of 25 faculty.",
      "Shared Instrumentation Grant (S10) application for a high-resolution mass spectrometer. "
      "The instrument will serve 18 NIH-funded investigators in proteomics and metabolomics.",
      "Pathway to Independence in Cardiovascular Imaging (K99/R00). I will train in photon-"
      "counting computed tomography and then study plaque composition in an independent "
      "position.",
      "As an F31 applicant, I will study how songbirds learn timing. My sponsor and I have "
      "designed a plan of courses and research.",
      "REU Site: Coastal Ecology and Restoration. Ten undergraduates each summer will work on "
      "salt marsh restoration with faculty.",
      "I am a candidate for a K23 award in child psychiatry. My plan combines training in "
      "clinical trials with a study of sleep in adolescents with depression.",
      "Postdoctoral Fellowship in Addiction Neuroscience (F32). I will study how fentanyl "
      "withdrawal changes dopamine release in rats.",
  };
  return texts;
}

}  // namespace orvanta::test_support

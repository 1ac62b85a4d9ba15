#include "support/mechanism_statement_cases.hpp"

namespace orvanta::test_support {

const std::vector<std::string>& codeShapedResearchIdeas() {
  static const std::vector<std::string> ideas = {
      // residues written like activity codes
      "Lysine 63 (K63) linked polyubiquitin in the DNA damage response. K63-linked chains "
      "recruit repair factors to double-strand breaks, but how their length is controlled is "
      "unknown. We will reconstitute chain assembly by the RNF168 ligase with purified proteins, "
      "measure chain length by mass spectrometry, and test in human cells whether limiting chain "
      "length impairs homologous recombination, with application to cancer therapy.",

      "Branched K11/K48 ubiquitin chains and mitotic exit. The anaphase-promoting complex builds "
      "branched chains that carry K11 and K48 linkages and are degraded faster than chains of a "
      "single linkage. We will use linkage-specific antibodies, single-molecule imaging and "
      "quantitative proteomics to test whether branching sets the order in which cyclins are "
      "degraded.",

      "Histone H4 lysine 12 (K12) acetylation and memory decline in aging. Acetylation of H4 at "
      "K12 fails to rise after learning in the aged mouse hippocampus. We will map H4K12ac by "
      "CUT&Tag in sorted neurons, restore it with a targeted acetyltransferase, and test whether "
      "restoring K12 acetylation rescues spatial memory.",

      "Threonine 35 (T35) in switch I and the dynamics of oncogenic Ras. The T35 side chain "
      "coordinates magnesium in the active state and toggles Ras between two conformations. "
      "Using NMR relaxation and molecular dynamics, we will measure how oncogenic mutations shift "
      "this equilibrium and whether T35 dynamics predict effector binding.",

      "Aurora B and histone H3 serine 10 (S10) phosphorylation at centromeres. Phosphorylation "
      "of H3 at S10 marks mitotic chromatin, and its removal at anaphase is poorly understood. "
      "We will engineer phosphatase tethers and image S10 phosphorylation live in human cells to "
      "test how its timing controls chromosome decondensation.",

      "The arginine finger (R25) of a bacterial GTPase-activating protein. The catalytic R25 "
      "residue inserts into the active site of its GTPase. We will combine time-resolved "
      "crystallography with kinetic isotope effects to test how R25 positions the attacking "
      "water and why substitution of R25 slows hydrolysis by five orders of magnitude.",

      "A hydrophobic gate at F31 in a calcium-activated potassium channel. A phenylalanine (F31) "
      "lines the pore of the MthK channel below the selectivity filter. Using single-channel "
      "recordings of F31 mutants and free-energy calculations, we will test whether this "
      "residue dewetters the pore in the closed state.",

      // strains, cell lines and transgenic mice
      "Adaptive evolution of Escherichia coli K12 under fluctuating temperature. We will evolve "
      "64 populations of E. coli K12 (MG1655) for 2,000 generations under constant and "
      "fluctuating temperatures, sequence whole genomes at intervals, and test whether "
      "fluctuations favor regulatory mutations over coding ones.",

      "Kelch13 (K13) mutations and artemisinin resistance in East Africa. K13 propeller mutations "
      "that confer partial resistance have emerged independently in Rwanda and Uganda. We will "
      "genotype 6,000 Plasmodium falciparum samples, measure ring-stage survival of K13 mutant "
      "isolates and model the spread of resistance under current treatment policy.",

      "Olfactory loss after SARS-CoV-2 infection in K18-hACE2 mice. Infected K18-hACE2 mice "
      "lose smell before other signs of disease. We will profile sustentacular cells and "
      "olfactory neurons by single-cell sequencing across infection and recovery and test "
      "whether interferon signaling in support cells drives the loss of smell.",

      "Urothelial differentiation in T24 and RT4 bladder cancer cells. The T24 line models "
      "invasive disease and RT4 a papillary tumor. We will map chromatin accessibility in both "
      "lines and in patient organoids and test whether loss of the transcription factor GATA3 "
      "drives the basal squamous state.",

      // keratins and genes
      "Keratin 14 (K14) mutations and epidermal fragility. Dominant K14 mutations cause "
      "epidermolysis bullosa simplex by collapsing the keratin network. Using K14-Cre mice "
      "(JAX stock 018964) and patient keratinocytes, we will image filament assembly under "
      "stretch and test whether chaperone induction restores mechanical resilience.",

      "Circulating keratin 18 (K18) fragments as a marker of liver injury in fatty liver "
      "disease. Caspase-cleaved K18 rises with hepatocyte apoptosis. In a cohort of 900 adults "
      "with biopsy-staged disease, we will measure serum K18 fragments and test whether they "
      "predict fibrosis progression better than imaging.",

      "Corneal keratin 12 (K12) and limbal stem cell deficiency. K12 marks differentiated corneal "
      "epithelium, and conjunctival cells lacking K12 invade the cornea when limbal stem cells "
      "fail. We will trace K12-negative cells in lineage-tracing mice and test which signals "
      "restore corneal identity.",

      "Prostaglandin D2 receptors DP1 and DP2 in allergic airway inflammation. Prostaglandin D2 "
      "signals through DP1 and DP2 (CRTH2) with opposite effects on type 2 lymphocytes. We will "
      "delete each receptor in lung immune cells and test how their balance sets the severity "
      "of allergen-induced asthma in mice.",

      // diagnostic codes
      "Lithium and kidney function in bipolar disorder (ICD-10 F31). Lithium remains the most "
      "effective mood stabilizer, but its renal harms are uncertain. Using national registers, "
      "we will follow 40,000 adults with bipolar disorder and estimate the effect of cumulative "
      "lithium exposure on kidney function decline.",

      "Single-episode (F32) and recurrent (F33) depression in primary care records. Whether a "
      "first episode recurs shapes how long antidepressants should be continued. We will use "
      "electronic health records of 250,000 patients to predict recurrence after a first "
      "episode and test whether continuing treatment beyond nine months lowers it.",

      "Inflammatory bowel disease after antibiotic exposure in childhood. Crohn's disease (K50) "
      "and ulcerative colitis (K51) are rising in children. Using claims of 8 million children, "
      "we will estimate how the number and class of antibiotic courses before age five relate "
      "to later diagnosis.",

      "Alcohol-related liver disease (ICD-10 K70) during the pandemic. Hospitalizations for "
      "alcoholic hepatitis and cirrhosis (K74) rose sharply after 2020. We will use statewide "
      "discharge data to estimate how alcohol sales policies changed admission rates and "
      "mortality among young adults.",

      "Manic episodes (F30) after antidepressant initiation in youth. Antidepressants may "
      "precipitate mania in adolescents with undiagnosed bipolar disorder. In a cohort of "
      "300,000 young people, we will estimate the risk of a first manic episode and model which "
      "family history and symptoms predict it.",

      // postnatal days
      "Eye opening and the critical period in mouse visual cortex. Visual experience after eye "
      "opening at P14 starts the maturation of inhibition. We will image parvalbumin "
      "interneurons from P14 to P28 and test how dark rearing shifts the timing of the critical "
      "period for ocular dominance plasticity.",

      "Adolescent social isolation and prefrontal myelination. Mice isolated from weaning at P21 "
      "until P30 show lasting deficits in social behavior. We will measure oligodendrocyte "
      "maturation and myelin in the prefrontal cortex at P30 and P60 and test whether "
      "clemastine rescues myelination and behavior.",

      "Neonatal hypoxia and hippocampal interneurons. Rat pups exposed to hypoxia at postnatal "
      "day 10 (P10) develop seizures later in life. We will record hippocampal activity at P20 "
      "and P50 and test whether loss of somatostatin interneurons predicts seizure onset.",

      // catalogue numbers, equipment models and grades
      "Low-GWP refrigerants in residential heat pumps. Refrigerants R32 and R454B replace R410A "
      "but are mildly flammable. We will measure leak dispersion in full-scale rooms and model "
      "ignition risk to set safe charge limits for residential systems.",

      "Fatigue of high-strength concrete in offshore wind foundations. Grade C50 concrete and "
      "S10 reinforcing details are used in grouted connections. We will test 60 specimens under "
      "cyclic loading in seawater and model how crack growth depends on load range and "
      "temperature.",

      "Antibody validation for phosphorylated tau in human brain. Commercial antibodies (clone "
      "AT8; Thermo Fisher MN1020; Sigma T32-series peptides) give inconsistent staining of tau "
      "in postmortem tissue. We will validate them against mass spectrometry of the same "
      "sections and test which epitopes track disease stage.",

      "Classroom attendance in K12 schools after wildfire smoke events. K12 districts close "
      "schools when smoke is heavy, but attendance also falls on open days. We will link "
      "satellite smoke plumes to daily attendance of 3 million students and estimate the effect "
      "of smoke on absence and test scores.",

      // surnames and phrases that are also programme names
      "The integrated circuit and the geography of invention. Noyce and Kilby filed their "
      "integrated circuit patents within months of each other. Using patent citations from 1958 "
      "to 1990, we will trace how knowledge from the Noyce planar process spread between firms "
      "and regions and test whether proximity to Fairchild shaped later invention.",

      "Robust alternatives to Student's t-test for small clinical samples. Student's t-test is "
      "used in most small trials although outcomes are often skewed. We will compare bootstrap, "
      "permutation and Bayesian tests in simulation and in 200 published trials and quantify how "
      "often conclusions change.",

      "The pathway to independence for young adults with intellectual disability. Young adults "
      "with intellectual disability often lose services when they leave school. We will follow "
      "500 young adults for three years and estimate how supported employment and housing "
      "programs shape their pathway to independence.",

      "Research experiences of patients in cancer clinical trials. Patients' research "
      "experiences shape whether they enroll again and recommend trials to others. We will "
      "interview 80 patients and survey 2,000 more to measure trust, burden and understanding "
      "of consent across trial phases.",

      "Bariatric surgery centers of excellence and patient outcomes. Insurers restricted "
      "coverage to designated centers of excellence in 2006. We will use this policy as a "
      "natural experiment and compare complications and mortality before and after the "
      "designation with hospitals that were never designated.",

      "Public research institutes and regional innovation in Germany. Research institutes of the "
      "Fraunhofer and Max Planck societies differ in how they work with firms. We will link "
      "institute locations to patents and firm entry over 30 years and estimate their effect on "
      "regional innovation.",

      "Need-based scholarships in STEM and degree completion. Scholarships in STEM fields are "
      "often awarded by lottery when funds are short. We will use lotteries at 12 public "
      "universities to estimate the effect of a scholarship on persistence in STEM majors and on "
      "graduation.",

      "Early career development awards and the productivity of physician-scientists. Career "
      "development awards are meant to keep physician-scientists in research. We will link "
      "publication and grant records of 6,000 applicants and estimate the effect of receiving an "
      "award near the funding threshold on later independent funding.",

      // grants cited in every form
      "Macrophage efferocytosis in advanced atherosclerosis. Defective clearance of dead cells "
      "enlarges the necrotic core of plaques (K08 HL123456). We will test whether restoring "
      "MerTK signaling in macrophages stabilizes plaques in mice and relate MerTK cleavage to "
      "plaque features in human endarterectomy samples.",

      "Postpartum depression and sleep fragmentation. Our earlier work (K99/R00 HL145678) showed "
      "that fragmented sleep predicts postpartum mood symptoms. We will record sleep with "
      "wearable sensors in 400 women from late pregnancy to six months postpartum and test "
      "whether sleep extension reduces depressive symptoms.",

      "Neural crest migration in the zebrafish head. Prior studies (R01 DE012345, K23 MH123456, "
      "T32 GM007753) identified chemokine cues that guide cranial crest cells. We will image "
      "migration live and test how mechanical confinement and chemokine gradients combine to "
      "steer the cells.",

      "Airway epithelial repair after viral injury. Building on work funded by grants K12 "
      "HD043494 and F31 HL151111, we will test whether basal cells and club cells contribute "
      "differently to repair after influenza and which signals set the balance.",

      "Heat stress and kidney injury in agricultural workers. Repeated heat exposure during "
      "harvest may cause chronic kidney disease. We will measure core temperature, hydration and "
      "kidney injury markers in 300 workers across two seasons. References: 1. Glaser J, et al. "
      "Clin J Am Soc Nephrol 2016;11:1472. 2. Roncal-Jimenez C, et al. Supported by NIH K01 "
      "ES025432.",

      "Maternal obesity and infant gut microbiota. This builds on my K01 award, during which we "
      "found that maternal obesity changes the infant gut microbiome. We will follow 250 "
      "mother-infant pairs and test whether these microbial changes predict infant weight gain "
      "in the first two years.",

      // with application to
      "Sparse tensor decompositions for streaming data, with application to traffic forecasting. "
      "We will develop randomized algorithms that update low-rank tensor models as data arrive "
      "and prove error bounds, with applications to traffic and power grid forecasting.",
  };
  return ideas;
}

const std::vector<std::string>& codeShapedSentences() {
  static const std::vector<std::string> sentences = {
      "Lysine 63 (K63) linked chains recruit repair factors to the break sites.",
      "Branched K11/K48 chains are degraded faster than chains of a single linkage.",
      "Acetylation of histone H4 at lysine 12 (K12) fails to rise after learning in aged mice.",
      "Threonine 35 (T35) of Ras coordinates magnesium in the active state.",
      "Phosphorylation of histone H3 at serine 10 (S10) marks mitotic chromatin.",
      "The arginine finger (R25) inserts into the active site, with application to inhibitor "
      "design.",
      "Evolved populations of E. coli K12 (MG1655) are sequenced every 200 generations.",
      "K18-hACE2 mice infected with the virus lose their sense of smell within days.",
      "K14-Cre mice (JAX stock 018964) delete the gene in basal keratinocytes.",
      "Serum keratin 18 (K18) fragments rise with hepatocyte apoptosis.",
      "Patients with bipolar disorder (ICD-10 F31) are identified from national registers.",
      "Medicaid program enrollees with depression (F32) or recurrent depression (F33) form the "
      "cohort.",
      "Crohn's disease (K50) and ulcerative colitis (K51) diagnoses come from insurance claims.",
      "Mice are weaned at P21 and tested at P30 and P60 in the open field.",
      "Visual cortex neurons are imaged from eye opening at P14 through P28.",
      "Commercial antibodies (clone AT8; Sigma T32-series peptides) are validated by mass "
      "spectrometry.",
      "Noyce and Kilby filed their integrated circuit patents within months of each other.",
      "Student's t-test is compared with permutation tests in simulated small samples.",
      "Young adults with disabilities describe their pathway to independence in interviews.",
      "Prior work showed that plaque inflammation predicts coronary events (K99/R00 HL145678).",
      "Earlier studies (R01 DE012345, K23 MH123456, T32 GM007753) identified the chemokine cues.",
      "This builds on my K01 award, during which we found that the infant microbiome changes.",
      "Our findings extend work funded by grants K12 HD043494 and F31 HL151111.",
      "References: 1. Smith J, et al. J Clin Invest 2019;129:1. Supported by NIH K08 HL123456.",
      "We develop randomized tensor algorithms, with application to traffic forecasting.",
      "We estimate the effect of SBIR Phase I awards on firm survival with a regression "
      "discontinuity design.",
      "Using a regression discontinuity at the award threshold of the Graduate Research "
      "Fellowship Program, we estimate effects on doctoral completion.",
  };
  return sentences;
}

const std::vector<KindProposal>& unstatedProposals() {
  using F = ideaMatchMechanismFamily;
  static const std::vector<KindProposal> proposals = {
      // training and career
      {F::Career,
       "Mentored transition to independence in cardiac regeneration. I am a postdoctoral fellow "
       "seeking support for the mentored phase of my transition to an independent faculty "
       "position. Under the mentorship of two senior investigators, I will gain training in "
       "single-cell genomics and zebrafish heart regeneration, and in the independent phase I "
       "will establish my own laboratory. Career development activities include courses, grant "
       "writing and leadership training."},
      {F::Career,
       "Training a clinician-scientist in pediatric kidney disease. As an early-career "
       "nephrologist, I propose five years of mentored research and career development to "
       "become an independent investigator. My mentors will guide training in genetic "
       "epidemiology and biostatistics, and a research project on kidney outcomes in preterm "
       "infants will build my skills."},
      {F::Career,
       "Dissertation research training in computational neuroscience. This predoctoral training "
       "plan supports my doctoral research on how cortical circuits encode uncertainty. With my "
       "sponsor I will complete coursework, present at meetings and receive mentoring in "
       "modeling and electrophysiology, preparing for a postdoctoral position."},
      {F::Career,
       "Postdoctoral training in environmental health data science. I seek a postdoctoral "
       "fellowship to train in exposure science and causal inference under the mentorship of "
       "faculty in two departments. The training plan includes courses, mentored research on "
       "wildfire smoke and asthma, and professional development for an academic career."},
      {F::Education,
       "A doctoral traineeship in data-intensive hydrology. We will train 30 doctoral students "
       "across civil engineering, geosciences and computer science to use large data sets for "
       "water resources. Trainees will take a shared core curriculum, complete internships with "
       "water agencies and receive mentoring in team science and communication. The project "
       "will measure trainee outcomes and share what works with other graduate programs."},
      {F::Education,
       "A summer research program for undergraduates in coastal ecology. Each summer ten "
       "undergraduates from community colleges and minority-serving institutions will conduct "
       "mentored field research on salt marsh restoration. Students attend workshops on "
       "scientific communication and careers, and we will track their persistence in STEM "
       "degrees."},
      {F::Education,
       "Professional development for rural middle school science teachers. Teachers from 20 "
       "rural districts will attend summer institutes and monthly coaching sessions to teach "
       "data-rich lessons on local watersheds. Teachers will co-design units with scientists, "
       "and we will measure changes in their teaching practices and student engagement."},
      {F::Education,
       "A cybersecurity workforce program at a community college. We will create a two-year "
       "curriculum in network security with industry certifications, paid internships with "
       "regional employers and faculty training. Students from underrepresented groups will be "
       "recruited and supported with advising and tutoring, and we will evaluate completion and "
       "job placement."},
      {F::Education,
       "Mentoring early-career faculty in engineering. New assistant professors at five "
       "universities will be paired with senior mentors and join peer circles on teaching, "
       "grant writing and laboratory management. Workshops and coaching support their "
       "development, and surveys will measure retention and satisfaction."},
      {F::Education,
       "Training nurses to use data science in clinical care. We will offer a twelve-week online "
       "course that teaches nurses to analyze electronic health record data, build simple "
       "prediction models and interpret them. Participants complete a mentored capstone project "
       "in their own hospital."},
      // infrastructure
      {F::Infrastructure,
       "Acquisition of a cryo-electron microscope for structural biology. We request funds to "
       "acquire a 200 kV cryo-electron microscope with a direct electron detector, to be shared "
       "by 25 research groups across three departments and two nearby colleges. The instrument "
       "will enable projects on membrane transporters, viral assembly and enzyme design, and "
       "will be managed by a staff scientist who trains users."},
      {F::Infrastructure,
       "A shared high-resolution mass spectrometer for proteomics and metabolomics. We will "
       "purchase an Orbitrap mass spectrometer to be shared by researchers in biology, chemistry "
       "and medicine. The instrument will replace an outdated one, support 18 funded projects "
       "and be open to users from regional institutions."},
      {F::Infrastructure,
       "Building a campus research computing cluster. We will build a shared GPU cluster and "
       "storage system for faculty in the sciences, engineering and humanities, with a "
       "high-speed network connection to national computing resources. Research computing staff "
       "will support users and manage allocations."},
      {F::Infrastructure,
       "Upgrading a biological field station for year-round research. We will renovate the "
       "laboratory building, add a climate-controlled specimen room and install sensor towers "
       "and a wireless network at the station, so that visiting scientists and classes can work "
       "there in every season."},
      {F::Infrastructure,
       "A shared confocal and light-sheet imaging core. We propose to purchase a light-sheet "
       "microscope and upgrade a confocal microscope in our imaging core, which serves 40 "
       "laboratories. The new instruments will allow whole-organ imaging of cleared tissue for "
       "users in neuroscience, developmental biology and cancer research."},
      // centres
      {F::Center,
       "A regional center for coastal resilience research. We propose a center that brings "
       "together engineers, ecologists, economists and community partners from six universities "
       "to study coastal flooding. The center will run shared research thrusts, a data hub and "
       "seed projects, and coordinate with state agencies."},
      {F::Center,
       "A multi-institution consortium for rare pediatric epilepsies. Eleven children's "
       "hospitals will form a consortium with a data coordinating center, a biorepository and "
       "shared protocols, so that natural history studies and trials can enroll enough "
       "children with each rare syndrome."},
      {F::Center,
       "A hub for quantum networking research. We will create a research hub that links "
       "laboratories at four universities and two national laboratories through a shared "
       "quantum network testbed, with joint research projects, shared facilities and programs "
       "for students."},
      // commercial
      {F::Commercial,
       "Feasibility of a low-cost sensor for nitrate in irrigation water. Our startup company "
       "will build and test a prototype sensor and show that it can be manufactured for under "
       "50 dollars. We will interview growers to understand customer needs, compare the sensor "
       "with laboratory analyses on 20 farms, and prepare the product for market entry."},
      {F::Commercial,
       "Commercializing a machine-learning tool for pathology slides. Our small business "
       "developed an algorithm that flags lymph node metastases. In this project we will "
       "validate the product on slides from five hospitals, meet regulatory requirements and "
       "develop a plan to bring it to market with a pathology laboratory partner."},
      {F::Commercial,
       "Bringing a university battery technology to market. We will license a solid-state "
       "electrolyte developed in our laboratory to a new company, scale up synthesis to "
       "kilogram batches, build prototype cells for potential customers and assess the market "
       "for drone batteries."},
      {F::Commercial,
       "A startup's feasibility study of a wearable tremor suppression glove. Our company will "
       "build a prototype glove that damps essential tremor, test it with 30 users and "
       "interview neurologists and patients about what they would pay, to decide whether the "
       "product is commercially viable."},
  };
  return proposals;
}

const std::vector<std::string>& commercialisationResearchIdeas() {
  static const std::vector<std::string> ideas = {
      "Academic startups and regional economic growth. University startups are thought to "
      "drive local growth, but evidence is thin. Using an econometric panel of 2,500 academic "
      "startups founded between 1995 and 2020 and county employment data, we will estimate the "
      "effect of startup formation on regional employment and wages, with university patent "
      "shocks as instruments.",

      "Does SBIR funding help small firms grow? We will evaluate the Small Business Innovation "
      "Research program with a regression discontinuity design, comparing firms whose Phase I "
      "proposals scored just above and just below the funding threshold. Outcomes include "
      "patents, venture capital, employment and firm survival over ten years.",

      "Technology transfer offices and the commercialization of university patents. "
      "Technology transfer offices differ in size, incentives and licensing policies. We will "
      "survey 150 offices and link their policies to licensing and startup data to test which "
      "practices increase commercialization of inventions.",

      "Gender gaps in venture funding of science-based startups. Women founders of "
      "science-based startups raise less venture capital. Using data on 12,000 startups and a "
      "field experiment with investors who rate pitch decks, we will measure how much of the gap "
      "is due to investor bias.",

      "Entrepreneurship training and startup formation by scientists. We will estimate the "
      "effect of an entrepreneurship course for engineering faculty on startup formation and "
      "patenting, using the staggered rollout of the course across 40 universities as a natural "
      "experiment.",

      "Market entry of generic drugs after patent expiry. We will model how the number of "
      "entrants and the timing of market entry depend on market size, using data on 600 drugs, "
      "and estimate the effect of entry on prices paid by patients.",

      "Small business survival after hurricanes. Small businesses often close after major "
      "storms. We will link business registry records to flood maps for three hurricanes and "
      "estimate how disaster loans and insurance affect survival and recovery of employment.",

      "Public funding and the commercialization of clean energy technologies. We will link "
      "federal grants to energy startups with patents, follow-on financing and product launches "
      "and test whether early public grants help startups attract private investment.",
  };
  return ideas;
}

const std::vector<StatedApplication>& statedApplications() {
  using F = ideaMatchMechanismFamily;
  static const std::vector<StatedApplication> applications = {
      {F::Career,
       "This K99/R00 application supports my transition to independence in cardiac "
       "regeneration. During the mentored K99 phase I will train in single-cell genomics, and "
       "in the R00 phase I will study how macrophages guide cardiomyocyte proliferation. My "
       "mentors will guide my career development."},
      {F::Career,
       "Candidate: I am a pulmonary physician applying for a K08 award to become an independent "
       "physician-scientist. This K08 application proposes mentored research on airway "
       "epithelial repair and a plan of career development with courses in genomics."},
      {F::Career,
       "This F31 fellowship application supports my dissertation research on decision making in "
       "the orbitofrontal cortex. My sponsor and I designed a training plan with courses, "
       "conferences and mentored research."},
      {F::Education,
       "We propose an NRT traineeship in data-intensive hydrology. The NRT program will train 30 "
       "doctoral students across engineering and geosciences through a core curriculum, "
       "internships and team research."},
      {F::Infrastructure,
       "This Major Research Instrumentation proposal requests a cryo-electron microscope to be "
       "shared by 25 research groups. The instrument will support research on membrane proteins "
       "and viral assembly across three departments."},
      {F::Commercial,
       "This SBIR Phase I proposal will establish the feasibility of a low-cost nitrate sensor. "
       "Our small business will build a prototype and test it on 20 farms."},
      {F::Center,
       "This P30 center application will establish a core center for diabetes research that "
       "provides shared cores and pilot grants to 60 investigators."},
  };
  return applications;
}

}  // namespace orvanta::test_support

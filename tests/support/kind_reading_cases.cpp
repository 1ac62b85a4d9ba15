/*
 * Supplies fixed sample texts to tests, in three groups: proposals tagged with a ProposalKind,
 * untagged statements of research, and untagged passages that state neither. Five file-local
 * builders each write the proposals of one kind, and activityProposals joins them into one list.
 * familyOfProposal and proposalKindName work on the tag alone, giving the mechanism family that
 * belongs to it and a phrase to print, and never look at the text. Each public list is built on
 * the first call of its accessor and then handed out by const reference, so the accessors can be
 * called in any order and callers share one unchanging copy.
 */
#include "support/kind_reading_cases.hpp"

namespace orvanta::test_support {

// Maps a proposal's tag to its mechanism family with a plain switch, so the answer depends on
// nothing but the argument. The mapping is many to one: two kinds share Infrastructure, and the
// family therefore can't be turned back into a kind. Over the list from activityProposals it gives
// 42 Infrastructure, 21 Commercial, 21 Education and 21 Center, and no Research at all.
ideaMatchMechanismFamily familyOfProposal(ProposalKind kind) {
  using F = ideaMatchMechanismFamily;
  // There is no default label, which lets a compiler that checks enum switches warn when an
  // enumerator has no case here. Adding a default would silence that warning and hide a forgotten
  // kind. Each case returns directly, so control gets past the switch only when nothing matched.
  switch (kind) {
    // This label has no statement of its own and falls into the next one, so both kinds reach the
    // same return. Putting a return between the two labels would split them into separate
    // families.
    case ProposalKind::EquipmentReplacedOrShared:
    // A comparison by family can't tell this kind from the one above. A replaced microscope and a
    // campus storage system both come out as Infrastructure, so a test that must separate them has
    // to compare the ProposalKind itself.
    case ProposalKind::SystemBuiltAndRun:
      return F::Infrastructure;
    // Decided by the tag, whatever stage the business in the text has reached: a firm already
    // selling and a prototype whose team has yet to incorporate both give Commercial.
    case ProposalKind::CompanySelling:
      return F::Commercial;
    // Covers teaching others as well as the applicant's own training, since both sorts of text
    // carry this tag in peopleTrainedProposals. The career-development entry at the end of that
    // list is thus expected to be Education and not Research.
    case ProposalKind::PeopleTrained:
      return F::Education;
    // The enumerators spell the same word in two ways, Centre in ProposalKind and Center in the
    // family, so a text search for one spelling misses the other.
    case ProposalKind::CentreFormed:
      return F::Center;
  }
  // Reached only by a value that matches none of the cases above, and needed because an enum
  // object can hold such a value and the function must still return something. A kind added to the
  // enum without a case here would quietly be treated as Research, so a wrong expectation would
  // look like an ordinary result.
  return F::Research;
}

// Gives a readable phrase for a tag, fit for test messages. Each return hands back a string
// literal, which lives for the whole program, so the pointer never dangles and the caller must not
// free or modify it. Unlike the family mapping, every case has its own phrase, so the two
// Infrastructure kinds stay distinguishable in output.
const char* proposalKindName(ProposalKind kind) {
  // The cases mirror those in familyOfProposal, but nothing ties the two switches together. A new
  // kind needs a case in both, and a builder added to activityProposals if it is to have samples.
  switch (kind) {
    case ProposalKind::EquipmentReplacedOrShared:
      return "equipment replaced or shared";
    case ProposalKind::SystemBuiltAndRun:
      return "system built and run";
    case ProposalKind::CompanySelling:
      return "company selling";
    case ProposalKind::PeopleTrained:
      return "people trained";
    case ProposalKind::CentreFormed:
      return "centre formed";
  }
  // Only a value outside the cases above gets here. The result is still a pointer to a literal and
  // not null, because streaming a null const char* or building a std::string from one is undefined
  // behaviour. Callers can therefore print the result without a check.
  return "";
}

namespace {

// clang-format off
std::vector<KindedProposal> equipmentProposals() {
  // One constant tags all 21 entries, so an entry's expected kind is decided by the builder it
  // stands in, and moving a text to another builder relabels it. The kind joins two situations:
  // some texts retire an old machine, such as the wind tunnel, while others only open a new one to
  // many groups, such as the spectral flow cytometer. Adjacent literals are joined with nothing
  // between them, so each piece but the last must end in a space or two words run together.
  const auto k = ProposalKind::EquipmentReplacedOrShared;
  return {
      {k, "Our two confocal microscopes are fifteen years old and fail weekly. We will replace them "
          "with a light-sheet microscope and an environmental chamber that every laboratory on "
          "campus can book online by the hour."},
      {k, "A next-generation sequencer for the medical school. We will retire our outdated "
          "sequencer and put a high-throughput sequencer in its place, available to every "
          "laboratory of the school through an online booking calendar."},
      {k, "Replacing a worn-out mass spectrometer. The department's only mass spectrometer is "
          "beyond repair; a new high-resolution spectrometer will take its place and run samples "
          "for forty groups in chemistry, biology and pharmacy."},
      {k, "A flow cytometer that any group can reserve. We request a spectral flow cytometer to "
          "be placed in the shared wing, where groups from six departments reserve time through "
          "the scheduling portal and a technician runs their samples."},
      {k, "Replacing the campus X-ray diffractometer. The twenty-year-old diffractometer will be "
          "swapped for a modern single-crystal diffractometer, and graduate users from chemistry, "
          "geology and physics will keep booking it as they do now."},
      {k, "A new research vessel for the bay. The university's small boat is unsafe; we will "
          "replace it with a 20-meter coastal vessel that scientists from five campuses can "
          "charter by the day."},
      {k, "A cryostat and magnet for low-temperature physics, lent to all comers. The system "
          "will sit in a central room, and any group in the region may send samples or book "
          "week-long runs."},
      {k, "A plant growth chamber suite for the agriculture college. We will replace the failing "
          "chambers with twelve programmable growth chambers that any plant scientist on campus "
          "can reserve for a season."},
      {k, "An electron microprobe in place of the one lost in the flood. The new microprobe will "
          "serve geologists, engineers and archaeologists from the university and three nearby "
          "colleges, who book sessions online."},
      {k, "Replacing an aging MRI scanner dedicated to human neuroscience. The replacement "
          "scanner will be available to every imaging group of the university and of the "
          "affiliated hospital, scheduled in hourly blocks."},
      {k, "A shared cleanroom lithography tool. We will obtain a maskless lithography writer and "
          "place it in the cleanroom, where users from electrical engineering, physics and "
          "bioengineering reserve time after a short qualification."},
      {k, "A telescope camera for the university observatory, lent to any astronomer in the "
          "state. The new camera will replace the original CCD, and observing nights will be "
          "allotted to groups from every public campus."},
      {k, "Replacing our ultracentrifuges. Three ultracentrifuges from the 1990s will be "
          "retired and two modern ones put in a common room open to all biochemistry "
          "laboratories, with online reservations."},
      {k, "An atomic force microscope that many departments can use. We will obtain the "
          "microscope, house it in the materials building and let researchers from six "
          "departments book it, with a technician on call."},
      {k, "A liquid handling robot for the screening room, replacing manual pipetting stations. "
          "Any laboratory of the cancer institute may reserve the robot for its screens, and a "
          "technician will maintain it."},
      {k, "Swapping the worn drilling rig of the geology department for a modern coring rig. "
          "The rig will be lent to field teams from the university and partner agencies for "
          "their seasonal campaigns."},
      {k, "A high-field EPR spectrometer for the region. We will procure the spectrometer and "
          "offer measurement time to chemists and biophysicists from nine universities, who send "
          "samples or visit."},
      {k, "Replacing the campus animal imaging scanner. A new micro-CT scanner will take the "
          "place of the broken one and be available to all investigators who study small "
          "animals, booked through the vivarium office."},
      {k, "A sample preparation robot for the proteomics room. We will obtain the robot and "
          "share it among all groups that send samples, who book runs online and pay only for "
          "consumables."},
      {k, "A replacement for our thirty-year-old wind tunnel. The new wind tunnel will be "
          "available to aerospace, civil and mechanical engineering groups, and to local firms, "
          "in scheduled weekly slots."},
      {k, "A portable seismometer pool lent to every earth scientist in the state. We will "
          "obtain sixty broadband seismometers and lend them to any group for deployments of up "
          "to a year."},
  };
}

// Builds the 21 samples in which something is set up and then kept running for others, such as
// storage, networks, portals or archives. They sit close to the equipment samples, since both
// speak of sharing across a campus; what marks these is the continuing operation, with phrases
// such as "run it for five years" or "refresh it nightly". A new entry should keep that trait, or
// its tag will no longer follow from its text.
std::vector<KindedProposal> systemProposals() {
  // The tag stays the same even where the wording leans towards another kind. The scheduling
  // system handles billing, the computing pool is assembled from old servers and the visualization
  // wall is a physical object, yet all three are built and operated as a service, and all expect
  // SystemBuiltAndRun.
  const auto k = ProposalKind::SystemBuiltAndRun;
  return {
      {k, "A campus research data system for thirty groups. We will build and operate a secure "
          "storage and data-sharing system that thirty research groups across the university use "
          "to keep, share and publish their data, with help desk support."},
      {k, "A statewide research network backbone. We will build a 100-gigabit network linking "
          "twelve campuses and run it for five years, so that their scientists move large data "
          "sets between sites."},
      {k, "A secure enclave for sensitive health data. We will set up and run a protected "
          "computing enclave where investigators from the whole university analyze identifiable "
          "records, with account management and audit services."},
      {k, "A data portal for the region's long-term ecological plots. We will build the portal, "
          "load forty years of plot records and keep it running, so that any ecologist can "
          "download the data."},
      {k, "Building and running a campus cloud for the sciences. Virtual machines and storage "
          "will be offered to every department, managed by our central IT group with a service "
          "desk."},
      {k, "A shared electronic lab notebook and sample tracking system for the medical campus. "
          "We will deploy the system, migrate existing records and support all laboratories that "
          "adopt it."},
      {k, "A high-throughput computing pool for campus groups. We will assemble 2,000 cores from "
          "retired servers, run the scheduler and help any group submit jobs."},
      {k, "A repository for the university's digitized collections. We will build a repository "
          "with persistent identifiers and search, host collections from every college and keep "
          "it running after the project."},
      {k, "A statewide sensor data exchange. We will build an exchange that ingests streams from "
          "air, water and soil sensors run by agencies and campuses and serves them to any user "
          "through one interface."},
      {k, "Running a shared software platform for genome analysis. We will run the platform for "
          "all campus laboratories, keep its pipelines updated and answer user requests "
          "within a day."},
      {k, "A campus-wide scheduling and billing system for core services. We will build and "
          "run one system through which every laboratory books and pays for services across "
          "twenty service units."},
      {k, "A wireless mesh across the agricultural experiment station. We will build the mesh, "
          "connect 300 field sensors and run the network so that every crop group gets its data "
          "live."},
      {k, "A federated identity service for five universities. We will deploy and maintain a "
          "single sign-on service that lets researchers at any of the five campuses use the "
          "others' services."},
      {k, "An archive of regional climate model output. We will set up storage servers, publish "
          "the output with an online catalog and keep the archive available to every "
          "scientist who asks."},
      {k, "Petabyte storage for the imaging groups of the health sciences campus. We will deploy "
          "the storage, back it up off site and run accounts for every group that images cells "
          "or tissues."},
      {k, "A data management service for social science surveys. We will build the service, "
          "curate incoming survey files and host them so that any scholar on campus can use them."},
      {k, "A remote observing system for the campus telescope. We will build software and "
          "controls that let any astronomer at our partner colleges run the telescope from home, "
          "and keep it working each night."},
      {k, "A shared code hosting and continuous integration service for university software. "
          "We will run the service for every group that writes research code and keep its "
          "runners available around the clock."},
      {k, "A campus Internet of Things backbone. We will build gateways across the campus and "
          "operate a platform that any group can connect its devices to, with support staff to "
          "onboard them."},
      {k, "A hospital-wide research data warehouse. We will build the warehouse from clinical "
          "records, refresh it nightly and give approved investigators self-service query "
          "access."},
      {k, "A visualization wall and its software for the engineering college. We will build the "
          "wall, keep its software current and book sessions for any class or group that asks."},
  };
}

// Builds the 21 samples about a business and its sales. They range from firms with customers to
// ventures not yet incorporated, so an existing company is no condition for the tag; the common
// thread is selling, with buyers, prices, licences or revenue in view. Each call makes a fresh
// vector of its own, which activityProposals copies from and then drops.
std::vector<KindedProposal> companyProposals() {
  // Vocabulary of other kinds turns up under this tag. The drone inspection entry says it will
  // "train pilots" and the milk quality entry describes a mobile lab, but both are CompanySelling
  // because contracts and charges are the point. Removing such entries would leave the list easier
  // to sort by single words.
  const auto k = ProposalKind::CompanySelling;
  return {
      {k, "We founded a company last year to sell a point-of-care test for anemia. Over the "
          "next two years we will enroll ten paying clinics, hire a sales lead and grow the "
          "customer base across three states."},
      {k, "Our firm sells soil moisture probes to vineyards. We will double annual revenue by "
          "adding a subscription service for irrigation advice and signing resellers in two "
          "new regions."},
      {k, "A software-as-a-service product for small dental offices. The company we started "
          "will move from a free pilot to paid plans, sign 200 offices and reach break-even "
          "within eighteen months."},
      {k, "Launching our anti-fouling coating for boat hulls. We will license manufacturing to a "
          "coatings maker, set prices for marinas and sell through chandleries along the Gulf "
          "coast."},
      {k, "Growing a veterinary telehealth business. We will add subscriptions for farms, hire "
          "three account managers and expand sales to ranches in five states."},
      {k, "Our firm makes low-cost water filters for rural households. We will build a "
          "second production line, cut unit cost by a third and sell through village retailers "
          "in two countries."},
      {k, "Turning a lab prototype of a wearable glucose patch into a business. We will "
          "incorporate, raise a seed round, win approval and sign hospital buyers in the first "
          "year."},
      {k, "A firm selling drone inspection services to utilities. We will sign contracts with "
          "four utilities, train pilots and grow monthly revenue to cover payroll."},
      {k, "We started a business that recycles lithium batteries. We will open a second "
          "plant, sign offtake deals with two cathode makers and sell recovered metals at "
          "market prices."},
      {k, "Selling an app that schedules home care aides. Our team will convert its free users "
          "to paying agencies, add billing features and reach 150 agencies by year two."},
      {k, "Our enterprise sells precision fermentation proteins to food makers. We will "
          "increase output tenfold, sign three food brands as buyers and price the protein below "
          "whey."},
      {k, "A new company for hospital bed sensors. We will complete the sales pitch, enroll "
          "five hospitals as paying sites and hire a field engineer to support them."},
      {k, "Growing sales of our classroom air purifier. The firm will sign school districts "
          "as buyers, set up a leasing option and raise revenue to two million dollars."},
      {k, "We run a small firm that sells structural health monitors for bridges. We will "
          "expand into rail, sign two state agencies and add a yearly maintenance plan that "
          "they pay for."},
      {k, "A business selling biochar to farmers. We will build a kiln network, package biochar "
          "in bulk bags and sell it through farm supply stores in the Midwest."},
      {k, "Bringing our handheld corrosion reader to buyers. We will finish the housing, price "
          "the reader for pipeline operators, sign resellers and book the first thousand "
          "orders."},
      {k, "A venture-backed firm licensing a speech analytics engine. We will license the "
          "engine to call centers, grow annual recurring revenue and hire a support team."},
      {k, "Our shop makes custom prosthetic sockets. We will open two clinics, bill insurers "
          "for the sockets and grow the number of patients we serve each month."},
      {k, "Selling a mobile lab for milk quality to dairy cooperatives. The company will lease "
          "vans to cooperatives, charge per test and expand to twelve cooperatives."},
      {k, "We incorporated to sell an algae-based fish feed. Over two years we will sign "
          "aquaculture farms as buyers, cut production cost and reach monthly sales of forty "
          "tons."},
      {k, "A firm offering cybersecurity audits to rural hospitals. We will package the audits "
          "as a yearly service, sign twenty hospitals and grow the team that delivers them."},
  };
}

// Builds the 21 samples in which people gain skills. The learners run from high schoolers and
// farmers to surgical residents, and the form varies too: workshops, online modules, drills,
// simulators, even visits to 300 farms. A reader that looked only for courses or students would
// miss some of them.
std::vector<KindedProposal> peopleTrainedProposals() {
  // The last entry differs from the 20 before it: a single applicant writes in the first person
  // about gaining skills and being guided by senior scientists. It shares the tag because a person
  // is still being trained, although no one else is taught. It also mentions starting a laboratory
  // and a research field, so it is the entry most easily taken for another kind.
  const auto k = ProposalKind::PeopleTrained;
  return {
      {k, "Showing rural nurses how to read point-of-care ultrasound. Over three years we will "
          "teach 240 nurses from 30 critical access hospitals in hands-on weekend workshops, and "
          "each nurse will finish with a supervised practicum."},
      {k, "Preparing firefighters to handle electric vehicle battery fires. We will train "
          "crews from 60 fire departments in live-fire drills and give every department a set "
          "of response cards."},
      {k, "A certificate in geospatial analysis for county planners. Planners will complete six "
          "online modules and a capstone map of their own county, guided by instructors from "
          "two universities."},
      {k, "Hands-on instruction in welding automation for displaced factory workers. Each "
          "cohort of 20 workers learns robot programming over ten weeks and is placed with a "
          "local manufacturer."},
      {k, "Preparing librarians to support data-intensive work. We will run a year-long "
          "program in which 40 librarians learn data curation, coding and consultation skills, "
          "meeting monthly with experienced data librarians."},
      {k, "Coding clubs for high schoolers in tribal communities. Youth from four reservations "
          "will attend after-school coding clubs and a summer camp led by tribal college "
          "instructors."},
      {k, "Equipping community health workers to screen for hypertension. We will instruct 150 "
          "community health workers in blood pressure measurement and counseling and certify "
          "them at the end of the course."},
      {k, "Preparing veterans for jobs in solar installation. Veterans will complete a "
          "twelve-week hands-on program at the community college and earn an industry "
          "certification before placement with installers."},
      {k, "Laboratory safety instruction for new research staff across campus. Every new technician "
          "and researcher will complete a practical course with drills, and supervisors will "
          "receive a refresher each year."},
      {k, "Clinical research coordinators in the making. We will prepare 60 coordinators from "
          "community hospitals through an online course, shadowing at an academic site and a "
          "final assessment."},
      {k, "A quantum computing short course for engineers in industry. Engineers from regional "
          "firms will attend weekend classes on quantum algorithms and finish with a team "
          "project on their own company's problems."},
      {k, "Preparing middle-school math instructors to use data science examples. Instructors "
          "from twelve districts will attend a summer workshop and monthly sessions, and build "
          "lessons from local data."},
      {k, "Showing farmers how to calibrate variable-rate sprayers. Extension agents will visit "
          "300 farms, show growers how to calibrate their sprayers and leave them with a field "
          "guide."},
      {k, "Preparing surgical residents in robotic surgery on simulators. All residents of "
          "three programs will complete a graded simulator sequence before their first robotic "
          "case."},
      {k, "Instruction in bioinformatics for wet-lab biologists. We will offer intensive "
          "two-week courses each summer in which 30 biologists a year learn to analyze their own "
          "sequencing data."},
      {k, "Preparing court interpreters in medical vocabulary. Interpreters will complete a "
          "blended course with role play and an exam, and the state court system will list "
          "those who pass."},
      {k, "A skills program for water plant operators in small towns. Operators will take "
          "online lessons and on-site practice in treatment chemistry and earn continuing "
          "credits."},
      {k, "De-escalation practice for police officers through scenarios. Officers from 15 "
          "departments will take part in scenario days with actors and receive feedback from "
          "experienced instructors."},
      {k, "Preparing graduate lab assistants in chemistry to lead inquiry labs. New "
          "assistants will attend a week-long orientation, observe experienced instructors and "
          "receive feedback on their own sections."},
      {k, "A program that teaches pharmacists in rural counties to manage anticoagulation. "
          "Pharmacists will complete case-based modules and a supervised clinic rotation, and "
          "their employers will set up anticoagulation services."},
      {k, "I will gain the skills to run my own laboratory in marine microbiology. Over five "
          "years I will complete courses in bioinformatics, be guided by two senior scientists "
          "and build the record I need to start an independent group."},
  };
}

// Builds the 21 samples in which a standing body is created, under names as varied as center,
// network, coalition, federation, institute and collaboratory. Several partners are common but not
// required: the climate adaptation institute draws its faculty from six colleges of one
// university. The word network also occurs in systemProposals, where it means cables or sensors
// and not an organization.
std::vector<KindedProposal> centreProposals() {
  // Many of these texts also mention shared laboratories, cleanrooms, computing or data services,
  // which on their own would suggest equipment or a system. Here they belong to the body being
  // formed, so the tag remains CentreFormed, and familyOfProposal gives Center and not
  // Infrastructure.
  const auto k = ProposalKind::CentreFormed;
  return {
      {k, "Nine universities and three tribal nations will form a joint center on water "
          "security. The new center is led by a director, with a steering committee, shared "
          "laboratories and a yearly competition for pilot grants."},
      {k, "Forming a statewide network on rural aging. Eleven campuses and twenty area agencies "
          "will create a network with a governing board, shared data services and an annual "
          "meeting of all members."},
      {k, "A new partnership of five medical schools on sepsis care. The partners will set up "
          "common cores for biobanking and statistics, a leadership council and joint pilot "
          "funding."},
      {k, "Creating a regional collaboratory for advanced manufacturing. Universities, "
          "community colleges and forty firms will join as members, pay dues and share "
          "laboratories and staff."},
      {k, "Launching a coalition of public health departments and universities on "
          "overdose prevention. The coalition will have a coordinating office, working groups "
          "and shared dashboards."},
      {k, "We will establish an institute on climate adaptation at our university, bringing "
          "together faculty from six colleges with a director, staff and a competitive "
          "internal grants program."},
      {k, "A federation of marine laboratories along the Atlantic coast. Twelve laboratories "
          "will federate under a shared charter, pool their boats and data and hold a joint "
          "annual symposium."},
      {k, "Forming a center on artificial intelligence in agriculture with four land-grant "
          "universities. It will be run by an executive committee and will host "
          "visiting scientists and shared computing."},
      {k, "A multi-campus partnership on quantum materials. Six campuses will sign an "
          "agreement, appoint a joint director and share cleanrooms, cryostats and staff "
          "across sites."},
      {k, "Building a standing network of community clinics for pragmatic trials. Forty clinics "
          "will join the network, adopt a common protocol office and take part in trials chosen "
          "by a members' council."},
      {k, "A center on digital humanities formed by three universities and the state library. "
          "The partners will appoint a director, share a staff of developers and fund joint "
          "projects each year."},
      {k, "Standing up a joint venture of hospitals and engineering schools on medical "
          "devices. Members will share prototyping shops, a regulatory office and an annual pilot "
          "round."},
      {k, "A new cross-university center on wildfire. Seven universities will pool faculty in "
          "a center with its own board, a shared field program and an office that coordinates "
          "their grants."},
      {k, "Creating an organization of Gulf coast universities for hurricane science. The "
          "organization will have a charter, a secretariat and joint working groups, and will "
          "meet twice a year."},
      {k, "We will found a center on cybersecurity for critical utilities, joining our "
          "university with two national laboratories and six utilities under one governing "
          "board."},
      {k, "A statewide cancer prevention partnership. Eight cancer programs will combine their "
          "outreach staff, registries and pilot funds under a single director and an external "
          "advisory board."},
      {k, "Forming a network of field sites for soil carbon across the Great Plains. Twenty "
          "sites will join under common methods, a central sample archive and a leadership team "
          "drawn from the member universities."},
      {k, "An interdisciplinary center on the ethics of artificial intelligence. Its leaders "
          "will appoint faculty affiliates from every college, run a speaker series and fund "
          "small grants for its members."},
      {k, "A partnership of historically Black universities on environmental justice. Six "
          "universities will set up shared laboratories, a joint office and an exchange of "
          "faculty between campuses."},
      {k, "Forming a regional center for translational neuroscience. Three universities and "
          "two hospitals will share cores in imaging and genomics, governed by a joint executive "
          "committee."},
      {k, "A joint organization of city governments and universities on urban heat. "
          "Members will form a standing board, fund pilot projects in each city and share one "
          "data office."},
  };
}
// clang-format on

}  // namespace

// Returns all 105 tagged proposals, grouped by kind in the order the builders are listed below.
// The groups are equal in size, 21 each, so no kind outweighs another in a count over the whole
// list. The reference stays valid until static objects are destroyed at program exit, and since
// the vector is const and never rebuilt, references to its elements last as long.
const std::vector<KindedProposal>& activityProposals() {
  // The lambda is called on the spot, and its result initializes the static. This runs once, on
  // the first call; since C++11 the language makes other threads that arrive meanwhile wait for it
  // to finish. The lambda is what allows a loop to fill an object that is const from then on.
  static const std::vector<KindedProposal> proposals = [] {
    // A separate, modifiable vector is needed here because the static one is const and can't be
    // appended to.
    std::vector<KindedProposal> all;
    // The braces form an initializer_list, which needs every builder to return the same type and
    // evaluates them from left to right. Its array lives until the loop ends, so the reference to
    // each vector is good throughout. The elements are const, so insert copies the strings and
    // can't move them. The size grows 21, 42, 63, 84, 105: index 42 is the first company sample,
    // and reordering the builders or adding entries shifts such positions.
    for (auto&& kind : {equipmentProposals(), systemProposals(), companyProposals(),
                        peopleTrainedProposals(), centreProposals()})
      all.insert(all.end(), kind.begin(), kind.end());
    // Returned by value, so the static takes over the finished vector by elision or a move,
    // without another copy of the texts.
    return all;
  }();
  // Later calls skip the building and come straight here. A caller that wants to sort or extend
  // the list has to take its own copy.
  return proposals;
}

// Returns 25 statements of research, built once like the proposals but without a tag, because none
// of the activity kinds applies. The phrasing is varied: open questions, hypotheses, numbered
// aims, objectives, and plain plans to measure something. One proves bounds and collects no data.
// Some share words with the proposals, as in "train a model on 50,000 admissions", where nobody is
// taught. Commas alone separate the entries, so a dropped comma still compiles and silently fuses
// two ideas into one, leaving 24.
const std::vector<std::string>& statedResearchIdeas() {
  // clang-format off
  static const std::vector<std::string> ideas = {
      "Does nighttime light pollution shorten the breeding season of urban songbirds? We will "
      "record song onset and nesting dates at 60 sites along a light gradient and test whether "
      "light at night advances breeding.",
      "We hypothesize that microglia prune synapses in the aging hippocampus through complement "
      "C3. Using aged mice, we will block C3 and measure synapse density and memory.",
      "Aim 1 determines how drought changes root exudates in sorghum. Aim 2 identifies the "
      "microbes that respond to those exudates in field soils.",
      "This study asks whether rent burden predicts missed medical appointments among "
      "low-income families, using linked housing and clinic records from three cities.",
      "We will quantify methane emissions from abandoned oil wells in Pennsylvania with "
      "chamber measurements and estimate the statewide total.",
      "How do glaciers respond to warm ocean water at their fronts? We will measure melt rates "
      "with autonomous vessels and model the effect on glacier retreat.",
      "The project tests the prediction that bilingual children switch tasks faster, by "
      "comparing reaction times of 400 children in a randomized set of tasks.",
      "We will characterize the crystal structures of new lithium conductors and determine how "
      "lattice softness controls ion transport.",
      "The goal of this research is to understand why some coral colonies survive heat waves. "
      "We will sequence symbionts from surviving and dead colonies and compare their gene "
      "expression.",
      "We propose that wildfire smoke worsens asthma in children through airway inflammation, "
      "and will measure inflammatory markers in 300 children before and after smoke events.",
      "Our objective is to identify the genes that let desert mice survive without water. We "
      "will compare kidney transcriptomes across species and test candidates in knockout mice.",
      "This project investigates how social media recommendation algorithms shape political "
      "polarization, using an experiment that varies the feed shown to 5,000 volunteers.",
      "We will examine whether cash transfers during pregnancy improve birth weight, with a "
      "randomized trial in 40 villages.",
      "A theory of fairness in ranking. We will prove lower bounds for fair ranking under "
      "uncertainty and design algorithms that meet them.",
      "We test whether soil fungi transfer nitrogen between trees, labeling donor seedlings "
      "with isotopes and tracing the label into neighbors.",
      "The question we ask is what limits the speed of protein folding in the cell. We will "
      "measure folding of single proteins on the ribosome with optical tweezers.",
      "Using 20 years of hospital records, we will estimate the effect of nurse staffing "
      "ratios on patient mortality.",
      "We will map the distribution of microplastics in Lake Michigan sediments and identify "
      "their sources from polymer signatures.",
      "Our specific aims are to define the circuit that controls thirst and to test whether it "
      "is altered in aging.",
      "We will model how sea level rise and storm surge combine to flood coastal highways, and "
      "evaluate the models against gauges from past hurricanes.",
      "This research examines why first-generation college entrants leave engineering majors, "
      "surveying 2,000 entrants and following them for four years.",
      "We investigate the mechanisms by which gut bacteria metabolize dietary fiber, using "
      "germ-free mice colonized with defined communities.",
      "Can a machine learning model predict sepsis six hours before onset? We will train a "
      "model on 50,000 admissions and test it prospectively in two hospitals.",
      "We will measure how ocean acidification affects shell growth of oyster larvae, rearing "
      "larvae under three carbon dioxide levels.",
      "The study will determine whether early physical therapy after stroke improves walking, "
      "through a trial in 12 rehabilitation units.",
  };
  // clang-format on
  return ideas;
}

// Returns 12 passages that describe a state of affairs and propose nothing: no question, no aim,
// no activity. The second is not even a full sentence, just a topic. Subjects overlap with the
// other lists on purpose of contrast or not, but the effect is plain: wildfire smoke appears here,
// in a research idea and beside a proposed wildfire center, so the topic alone can't decide the
// group. A new entry must not say what someone will do or test. As in the list above, a missing
// comma would merge two passages without an error.
const std::vector<std::string>& neitherTexts() {
  // clang-format off
  static const std::vector<std::string> texts = {
      "Coastal waters carry sediment from rivers to the sea, and the shoreline moves with the "
      "seasons along the whole Gulf coast every year.",
      "Ocean chemistry of coastal waters near river mouths in the northern Gulf of Mexico "
      "during the summer months of each year.",
      "Bridges across the state are old and many of them carry more trucks today than they "
      "were designed for decades ago.",
      "Pollinators visit many flowering plants in the prairie, and the prairie itself has "
      "shrunk to a small part of what it once was.",
      "Urban trees shade streets in summer, lower energy bills for nearby homes and give "
      "birds places to nest in the middle of cities.",
      "Many rural counties have no hospital with an obstetric unit, and mothers there travel "
      "an hour or more to give birth.",
      "Quantum computers use qubits that can be in superpositions, and several companies and "
      "governments are spending large sums on them.",
      "The river delta has been sinking for a century while the levees keep new sediment "
      "from reaching the marshes behind them.",
      "Antibiotic resistance is spreading in hospitals and farms, and few new antibiotics "
      "have been approved in the last twenty years.",
      "Wildfires in the western states have grown larger in recent decades and smoke now "
      "reaches cities far from the flames each summer.",
      "Groundwater supplies most of the irrigation water in the High Plains, and the aquifer "
      "level has fallen in many counties.",
      "Honey bee colonies have suffered heavy winter losses in many states over the past "
      "decade, and beekeepers replace colonies each spring.",
  };
  // clang-format on
  return texts;
}

}  // namespace orvanta::test_support

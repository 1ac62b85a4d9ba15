/*
 * Builds a self-consistent set of web pages, feeds and funding listings, and registers them with a
 * FakeWorld. Small helpers turn an index into a title, number, path and dates, so an NSF programme
 * with the same index agrees wherever it appears: in the sitemap, on its page, in the feeds and in
 * the Grants.gov listing. buildWorld runs the add functions in turn, with WorldSize setting the
 * counts. addGrantsGov also splits the wanted listings between a zipped XML extract and single
 * detail replies, and its extract address is what buildWorld returns.
 */
#pragma once

// The pages and listings of a refresh world, written from the documented
// request and reply forms of each service: NSF robots.txt, sitemaps (one of
// them gzip), funding pages current and archived, the three NSF feeds, the
// Grants.gov inventories with the daily XML extract and the detail service,
// the funders' own pages and the university's news page. Dates are relative
// to today, so the same world works on any day. Sizes are parameters: the
// end-to-end tests serve a handful, the benchmark thousands.

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.hpp"
#include "core/router.hpp"
#include "fake_world.hpp"

namespace orvanta::e2e {

// The counts depend on each other. nsfOnGrants and feedFunding should not exceed nsfCurrent, or
// listings and feed items would name pages that are not served. feedUpcoming should not exceed
// feedFunding if its items are to repeat funding links. sitemapFileSize must be above zero,
// because the sitemap loop advances by it.
struct WorldSize {
  int nsfCurrent = 6;         // current NSF funding pages in the sitemaps
  int nsfArchived = 2;        // archived NSF funding pages in the sitemaps
  int nsfOnGrants = 3;        // of the current NSF pages, listed on Grants.gov too
  int nihPosted = 3;          // NIH listings in the posted inventory
  int nihRecovered = 1;       // NIH listings only the NIH search returns
  int otherPosted = 4;        // other agencies' posted listings
  int closed = 3;             // closed listings (the first one NSF's)
  int nsfArchivedHits = 2;    // NSF's archived listings
  // Taken from the end of the wanted list, where the recovered NIH listings stand, so those are
  // the first to be left out.
  int detailOnly = 1;         // posted listings left out of the extract
  int feedFunding = 3;        // funding feed items (links to current NSF pages)
  int feedUpcoming = 2;       // upcoming-due items (repeat the first funding links)
  int feedNews = 3;           // NSF news items
  int qruNews = 4;            // university news stories
  int forecasted = 2;         // Grants.gov forecasts
  int sitemapFileSize = 500;  // URLs per sitemap file
};

// The benchmark's volume: 2,000 Grants.gov listings over the inventories
// and 1,500 NSF pages in the sitemaps.
inline WorldSize largeWorld() {
  // The inventories add up as 150 + 200 + 840 posted, 10 recovered, 600 closed and 200 archived,
  // which is 2,000; the 20 forecasts come on top. sitemapFileSize keeps its default of 500, so the
  // 1,500 pages fill three sitemap files.
  return WorldSize{.nsfCurrent = 1200,
                   .nsfArchived = 300,
                   .nsfOnGrants = 150,
                   .nihPosted = 200,
                   .nihRecovered = 10,
                   .otherPosted = 840,
                   .closed = 600,
                   .nsfArchivedHits = 200,
                   .detailOnly = 50,
                   .feedFunding = 30,
                   .feedUpcoming = 20,
                   .feedNews = 40,
                   .qruNews = 30,
                   .forecasted = 20};
}

// ---- names and dates

inline std::string longDate(const CivilDate& d) {
  // Months count from 1, so the table is read at month - 1. The day is not padded: the fifth of
  // March 2026 gives "March 5, 2026".
  static constexpr std::array<std::string_view, 12> kMonths = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  return fmt::format("{} {}, {}", kMonths[d.month - 1], d.day, d.year);
}
// Month first and zero-padded, as in "03/05/2026". extractRecord relies on the padding when it
// strips the slashes.
inline std::string slashDate(const CivilDate& d) {
  return fmt::format("{:02}/{:02}/{:04}", d.month, d.day, d.year);
}
inline std::string compactDate(const CivilDate& d) {
  return fmt::format("{:02}{:02}{:04}", d.month, d.day, d.year);
}
inline std::string rfc1123(const CivilDate& d) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static constexpr std::array<std::string_view, 7> kDays = {"Thu", "Fri", "Sat", "Sun",
                                                            "Mon", "Tue", "Wed"};
  // The table begins with Thursday, so day number 0 must be one, as 1 January 1970 was. Adding 7
  // before the second modulo keeps days before that in range: -1 gives 6, which is "Wed".
  const auto weekday = static_cast<std::size_t>(((d.dayNumber() % 7) + 7) % 7);
  return fmt::format("{}, {:02} {} {} 12:00:00 -0500", kDays[weekday], d.day, kMonths[d.month - 1],
                     d.year);
}

// Distinct, readable titles: no two share more than half their words, so
// fusion keeps them apart.
inline std::string topicTitle(int i, std::string_view kind) {
  // The index works like a number with two base-40 digits: the low one picks the topic and the
  // next one the field. Index 45 gives topic 5 and field 1, "Urban Networks". After 1,600 pairs
  // the words repeat and a track number tells them apart, so 1605 is "Urban Materials" with "Track
  // 1". The index must not be negative.
  static constexpr std::array<std::string_view, 40> kTopics = {
      "Quantum",   "Coastal",    "Neural",      "Polar",       "Microbial", "Urban",
      "Photonic",  "Seismic",    "Catalytic",   "Robotic",     "Genomic",   "Atmospheric",
      "Thermal",   "Acoustic",   "Magnetic",    "Hydrologic",  "Plasma",    "Cellular",
      "Orbital",   "Volcanic",   "Semantic",    "Topological", "Optical",   "Glacial",
      "Synthetic", "Ecological", "Cryogenic",   "Wireless",    "Molecular", "Tectonic",
      "Agrarian",  "Biomedical", "Geospatial",  "Nuclear",     "Marine",    "Linguistic",
      "Cognitive", "Structural", "Statistical", "Chemical"};
  static constexpr std::array<std::string_view, 40> kFields = {
      "Materials",      "Networks",    "Sensing",       "Computing",   "Imaging",    "Ecosystems",
      "Energy",         "Learning",    "Manufacturing", "Modeling",    "Security",   "Transport",
      "Devices",        "Signals",     "Fluids",        "Storage",     "Control",    "Interfaces",
      "Circuits",       "Habitats",    "Education",     "Instruments", "Dynamics",   "Membranes",
      "Fabrication",    "Forecasting", "Catalysis",     "Polymers",    "Sediments",  "Proteins",
      "Infrastructure", "Software",    "Workforce",     "Archives",    "Telescopes", "Reactors",
      "Batteries",      "Coatings",    "Robotics",      "Hydrogels"};
  // Below 1600 the last part is empty and the title ends in a space, which is why most callers
  // pass it through trimmedTitle.
  return fmt::format("{} {} {} {}", kTopics[i % 40], kFields[(i / 40) % 40], kind,
                     i >= 1600 ? fmt::format("Track {}", i / 1600) : std::string());
}

inline std::string trimmedTitle(std::string title) {
  while (!title.empty() && title.back() == ' ') title.pop_back();
  return title;
}

inline std::string nsfTitle(int i) { return trimmedTitle(topicTitle(i, "Research Program")); }
// The modulo keeps the serial at three digits, from 100 to 999, and the part before the dash rises
// by one after 900 programmes. Index 0 is "NSF 26-100" and index 905 is "NSF 27-105".
inline std::string nsfNumber(int i) {
  return fmt::format("NSF {}-{:03}", 26 + i / 900, 100 + i % 900);
}
// The sitemaps, the feeds and the page registration all take the address from here, so a link and
// its page cannot drift apart.
inline std::string nsfPath(int i) { return fmt::format("/funding/opportunities/program-{:04}", i); }
inline std::string nsfArchivedPath(int i) {
  return fmt::format("/funding/opportunities/archived-{:04}", i);
}
// The full deadline of current NSF page i (and of its Grants.gov listing).
inline CivilDate nsfDue(int i) { return today().plusDays(45 + i % 200); }
// Lies 20 to 119 days back, while nsfDue lies 45 to 244 days ahead, so a current programme has
// been posted and is not yet due.
inline CivilDate nsfPosted(int i) { return today().plusDays(-20 - i % 100); }
// Each kind of listing has its own block of 10,000 IDs: 330000 archived, 340000 closed, 350000
// NSF, 360000 NIH, 370000 other agencies and 380000 forecasts. Detail replies are keyed by ID, so
// no kind should grow past its block.
inline std::string nsfGrantsID(int i) { return std::to_string(350000 + i); }

// The letter has a page and a funding feed item but no sitemap entry, so the feed is the way to
// find it.
inline constexpr std::string_view kDCLPath = "/funding/opportunities/dcl-ai-futures";
inline constexpr std::string_view kNSFName = "U.S. National Science Foundation";

// ---- archives

inline std::string gzipBytes(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
  // format.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("gzip: deflateInit2");
  // deflateBound needs the initialised stream, so it comes after deflateInit2. With that much room
  // a single deflate call with Z_FINISH can take the whole input.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  // The cast only satisfies the type of next_in; deflate reads the input and does not write to it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Checked after deflateEnd, so that the stream's memory is released on failure too.
  if (done != Z_STREAM_END) throw std::runtime_error("gzip: deflate");
  return out;
}

// A zip archive of one entry, in memory.
inline std::string zipOneEntry(const std::string& name, const std::string& data) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Takes a second reference to the buffer. The archive owns the first one and gives it up in
  // zip_close; without this the finished bytes would be gone before they could be read.
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error("zip: open");
  // The final 0 leaves the memory with the caller. libzip reads it later, so data must stay alive
  // and unchanged until zip_close.
  zip_source_t* entry = zip_source_buffer(za, data.data(), data.size(), 0);
  if (!entry || zip_file_add(za, name.c_str(), entry, ZIP_FL_ENC_UTF_8) < 0)
    throw std::runtime_error("zip: add");
  // Compression and writing happen here, so the size and the bytes of the buffer may be read only
  // after this call.
  if (zip_close(za) != 0) throw std::runtime_error("zip: close");
  zip_stat_t st;
  zip_source_stat(out, &st);
  std::string bytes(st.size, '\0');
  zip_source_open(out);
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

// ---- NSF web site

inline std::string nsfCurrentPage(int i) {
  // Title, number and both dates come from the helpers nsfHit also uses, so the page and its
  // Grants.gov listing describe one programme. The award figures are the same on each page.
  return fmt::format(
      "<html><head><title>{0} | NSF</title></head><body>\n"
      "<h1 class=\"title\">{0}</h1>\n<p>Program Solicitation</p>\n<p>{1}</p>\n"
      "<p>Posted: {2}</p>\n<p>Directorate for Engineering</p>\n"
      "<h2>Full Proposal Deadline(s):</h2><p>{3}</p>\n<h2>TABLE OF CONTENTS</h2>\n"
      "<h2>Synopsis of Program:</h2><p>The program supports fundamental research on {0}.</p>\n"
      "<h2>Award Information</h2><p>Anticipated Funding Amount: $8,000,000</p>\n"
      "<p>Estimated Number of Awards: 6 to 12</p>\n<p>Awards range from $300,000 to $900,000</p>\n"
      "</body></html>\n",
      nsfTitle(i), nsfNumber(i), longDate(nsfPosted(i)), longDate(nsfDue(i)));
}

inline std::string nsfArchivedPage(int i) {
  // The titles start 7 places further along and the numbers at 21, so index 0 is "Seismic
  // Materials Legacy Initiative", NSF 21-100. The deadlines lie 400 to 699 days back. The number
  // is put together here because nsfNumber starts at 26.
  return fmt::format(
      "<html><body>\n<h1 class=\"title\">{0}</h1>\n<p>Status: Archived</p>\n"
      "<p>This document has been archived.</p>\n<p>NSF {1}-{2:03}</p>\n"
      "<p>Full Proposal Deadline(s): {3}</p>\n"
      "<h2>Synopsis of Program:</h2><p>An earlier programme on {0}.</p>\n</body></html>\n",
      trimmedTitle(topicTitle(i + 7, "Legacy Initiative")), 21 + i / 900, 100 + i % 900,
      longDate(today().plusDays(-400 - i % 300)));
}

inline std::string nsfDCLPage() {
  // The case without a date: proposals are accepted anytime, so a reader has to cope with a
  // deadline that is only words.
  return "<html><body>\n<h1>Dear Colleague Letter: Artificial Intelligence Futures</h1>\n"
         "<p>NSF 26-040</p>\n<p>Full Proposal Deadline: Proposals accepted anytime</p>\n"
         "<p>Dear Colleague:</p><p>NSF invites proposals on trustworthy AI futures.</p>\n"
         "</body></html>\n";
}

inline void addSitemaps(FakeWorld& w, const WorldSize& size) {
  std::vector<std::string> locs;
  // Current pages come before archived ones, and the files below are cut from this order. With the
  // default sizes all 8 addresses land in the one gzip file.
  for (int i = 0; i < size.nsfCurrent; ++i) locs.push_back(w.url(Service::NsfWeb, nsfPath(i)));
  for (int i = 0; i < size.nsfArchived; ++i)
    locs.push_back(w.url(Service::NsfWeb, nsfArchivedPath(i)));
  std::string index =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  const std::size_t per = static_cast<std::size_t>(size.sitemapFileSize);
  // Cuts the list into slices: 1,500 addresses at 500 each start at 0, 500 and 1000, and std::min
  // ends a last slice that is not full. An empty list produces an index without files.
  for (std::size_t from = 0, n = 0; from < locs.size(); from += per, ++n) {
    // The first file is gzip, as the site serves its large ones.
    const std::string path = fmt::format("/sitemaps/funding-{}.xml{}", n, n == 0 ? ".gz" : "");
    std::string file =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    // Puts one address outside the funding path into the first file, so that a reader has
    // something to filter out.
    if (n == 0)
      file += "<url><loc>" + w.url(Service::NsfWeb, "/news/science-matters") + "</loc></url>\n";
    for (std::size_t k = from; k < std::min(locs.size(), from + per); ++k)
      file += "<url><loc>" + locs[k] + "</loc><lastmod>2026-01-05</lastmod></url>\n";
    file += "</urlset>\n";
    // The ".gz" ending, the compressed body and the content type all hang on n == 0 and must
    // change together.
    w.page(Service::NsfWeb, path, n == 0 ? gzipBytes(file) : file, 200,
           n == 0 ? "application/gzip" : "application/xml");
    index += "<sitemap><loc>" + w.url(Service::NsfWeb, path) + "</loc></sitemap>\n";
  }
  index += "</sitemapindex>\n";
  w.page(Service::NsfWeb, "/sitemap.xml", index, 200, "application/xml");
  // This closes the chain a crawler follows: robots.txt names the index, the index names the
  // files, and the files name the pages.
  w.page(Service::NsfWeb, "/robots.txt",
         "User-agent: *\nDisallow: /cgi-bin/\nSitemap: " + w.url(Service::NsfWeb, "/sitemap.xml") +
             "\n",
         200, "text/plain");
}

inline std::string rssFeed(std::string_view title, const std::string& items) {
  // Items go in as they are, so they must already be finished XML, as rssItem returns them.
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n"
      "<title>{}</title>\n{}</channel></rss>\n",
      title, items);
}

inline std::string rssItem(const std::string& title, const std::string& link, const CivilDate& date,
                           std::string_view description) {
  // The link also serves as the guid, so an upcoming item has the same guid as the funding item it
  // repeats. Title and link are escaped but the description is not, so callers must pass text
  // without markup characters.
  return fmt::format(
      "<item><title>{0}</title><link>{1}</link><guid>{1}</guid><pubDate>{2}</pubDate>"
      "<description>{3}</description></item>\n",
      htmlEscape(title), htmlEscape(link), rfc1123(date), description);
}

inline void addFeeds(FakeWorld& w, const WorldSize& size) {
  std::string funding, upcoming, news;
  // Item i is dated i days back, so the newest comes first.
  for (int i = 0; i < size.feedFunding; ++i)
    funding += rssItem(nsfTitle(i), w.url(Service::NsfWeb, nsfPath(i)), today().plusDays(-i),
                       "A new NSF funding opportunity.");
  funding += rssItem("Dear Colleague Letter: Artificial Intelligence Futures",
                     w.url(Service::NsfWeb, kDCLPath), today(), "A new letter.");
  // Here the publication date is the deadline itself and lies in the future, unlike in the other
  // two feeds.
  for (int i = 0; i < size.feedUpcoming; ++i)
    upcoming += rssItem(nsfTitle(i), w.url(Service::NsfWeb, nsfPath(i)), nsfDue(i),
                        "Full proposal deadline approaching.");
  for (int i = 0; i < size.feedNews; ++i)
    news += rssItem(fmt::format("NSF announces ${} million investment in {}", 10 + i,
                                topicTitle(i + 3, "research")),
                    w.url(Service::NsfWeb, fmt::format("/news/story-{}", i)), today().plusDays(-i),
                    "Agency news.");
  w.page(Service::NsfWeb, "/rss/rss_www_funding_pgm_annc_inf.xml",
         rssFeed("NSF Funding Opportunities", funding), 200, "application/rss+xml");
  w.page(Service::NsfWeb, "/rss/rss_www_upcoming.xml", rssFeed("NSF Upcoming Due Dates", upcoming),
         200, "application/rss+xml");
  w.page(Service::NsfWeb, "/rss/rss_www_news.xml", rssFeed("NSF News", news), 200,
         "application/rss+xml");
  // The page links the upcoming and news feeds only; the funding feed has to be known by its
  // address.
  w.page(Service::NsfWeb, "/rss",
         "<html><body><h1>NSF RSS Feeds</h1><ul>\n"
         "<li><a href=\"/rss/rss_www_upcoming.xml\">Upcoming Due Dates RSS</a></li>\n"
         "<li><a href=\"/rss/rss_www_news.xml\">NSF News RSS</a></li>\n</ul></body></html>\n");
}

inline void addNSFSite(FakeWorld& w, const WorldSize& size) {
  addSitemaps(w, size);
  for (int i = 0; i < size.nsfCurrent; ++i) w.page(Service::NsfWeb, nsfPath(i), nsfCurrentPage(i));
  for (int i = 0; i < size.nsfArchived; ++i)
    w.page(Service::NsfWeb, nsfArchivedPath(i), nsfArchivedPage(i));
  w.page(Service::NsfWeb, kDCLPath, nsfDCLPage());
  w.page(Service::NsfWeb, "/", "<html><body>U.S. National Science Foundation</body></html>");
  addFeeds(w, size);
}

// ---- Grants.gov

inline GgHit nsfHit(int i) {
  // Uses the same index helpers as nsfCurrentPage, which lets the listing and the web page be
  // recognised as one opportunity. "NSF 26-100" becomes "26-100" here.
  return GgHit{.ID = nsfGrantsID(i),
               .Number = nsfNumber(i).substr(4),  // the listing drops the "NSF " prefix
               .Title = nsfTitle(i),
               .AgencyCode = "NSF",
               .AgencyName = std::string(kNSFName),
               .OpenDate = slashDate(nsfPosted(i)),
               .CloseDate = slashDate(nsfDue(i)),
               .OppStatus = "posted",
               .DocType = "synopsis"};
}

inline GgHit agencyHit(int id, std::string number, std::string title, std::string code,
                       std::string name, const CivilDate& open, const CivilDate& close,
                       std::string status) {
  return GgHit{.ID = std::to_string(id),
               .Number = std::move(number),
               .Title = std::move(title),
               .AgencyCode = std::move(code),
               .AgencyName = std::move(name),
               .OpenDate = slashDate(open),
               .CloseDate = slashDate(close),
               .OppStatus = std::move(status),
               .DocType = "synopsis"};
}

inline GgHit nihHit(int j) {
  // Opens 10 to 59 days back and closes 60 to 209 days ahead. The same j gives the same listing,
  // so one from the posted inventory comes back identical in the NIH search.
  return agencyHit(360000 + j, fmt::format("RFA-OD-26-{:03}", j),
                   trimmedTitle(topicTitle(j + 11, "Health Initiative")), "HHS-NIH11",
                   "National Institutes of Health", today().plusDays(-10 - j % 50),
                   today().plusDays(60 + j % 150), "posted");
}

inline GgHit otherHit(int k) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kAgencies = {{
      {"DOE-SC", "Office of Science"},
      {"DOD-AFOSR", "Air Force Office of Scientific Research"},
      {"USDA-NIFA", "National Institute of Food and Agriculture"},
      {"DOC-NOAA", "National Oceanic and Atmospheric Administration"},
  }};
  // Takes the agencies in rotation: k = 5 picks the second, numbered "DOD-AFOSR-26-0005". k must
  // not be negative.
  const auto& [code, name] = kAgencies[k % 4];
  return agencyHit(370000 + k, fmt::format("{}-26-{:04}", code, k),
                   trimmedTitle(topicTitle(k + 23, "Funding Opportunity")), std::string(code),
                   std::string(name), today().plusDays(-5 - k % 60), today().plusDays(30 + k % 300),
                   "posted");
}

inline GgHit closedHit(int k) {
  // The first closed listing is NSF's with a fixed title. The others are DOE's and closed 20 to
  // 219 days ago, well after their opening 400 days back.
  if (k == 0)
    return agencyHit(340000, "25-901", "Legacy Ocean Observatories Program", "NSF",
                     std::string(kNSFName), today().plusDays(-300), today().plusDays(-30),
                     "closed");
  return agencyHit(340000 + k, fmt::format("DOE-SC-25-{:04}", k),
                   trimmedTitle(topicTitle(k + 31, "Closed Solicitation")), "DOE-SC",
                   "Office of Science", today().plusDays(-400), today().plusDays(-20 - k % 200),
                   "closed");
}

inline GgHit nsfArchivedHit(int k) {
  // Closing dates lie 500 to 799 days back, always after the opening date 900 days back.
  return agencyHit(330000 + k, fmt::format("22-{:03}", 100 + k % 900),
                   trimmedTitle(topicTitle(k + 37, "Archived Program")), "NSF",
                   std::string(kNSFName), today().plusDays(-900), today().plusDays(-500 - k % 300),
                   "archived");
}

inline std::string extractRecord(const GgHit& h, std::string_view description) {
  // Removing the slashes keeps the padded digits, so "03/05/2026" becomes "03052026".
  auto dated = [](std::string_view slash) {  // MM/DD/YYYY -> MMDDYYYY
    std::string out;
    for (char c : slash)
      if (c != '/') out += c;
    return out;
  };
  // The award figures differ from those in detailData, for example a ceiling of 750000 here and
  // 500000 there, so a result shows which source it came from.
  return fmt::format(
      "<OpportunitySynopsisDetail_1_0><OpportunityID>{}</OpportunityID>"
      "<OpportunityTitle>{}</OpportunityTitle><OpportunityNumber>{}</OpportunityNumber>"
      "<AgencyCode>{}</AgencyCode><AgencyName>{}</AgencyName><PostDate>{}</PostDate>"
      "<CloseDate>{}</CloseDate><Description>{}</Description>"
      "<ExpectedNumberOfAwards>8</ExpectedNumberOfAwards>"
      "<EstimatedTotalProgramFunding>4000000</EstimatedTotalProgramFunding>"
      "<AwardCeiling>750000</AwardCeiling><AwardFloor>100000</AwardFloor>"
      "</OpportunitySynopsisDetail_1_0>\n",
      h.ID, htmlEscape(h.Title), h.Number, h.AgencyCode, htmlEscape(h.AgencyName),
      dated(h.OpenDate), dated(h.CloseDate), htmlEscape(description));
}

inline std::string detailData(const GgHit& h) {
  // Doubled braces are how fmt writes a single one, so the four at the end close both objects.
  // Values are not escaped for JSON, so titles and names must hold no quotes or backslashes.
  return fmt::format(
      R"({{"opportunityNumber":"{}","opportunityTitle":"{}","owningAgencyCode":"{}",)"
      R"("synopsis":{{"agencyName":"{}","synopsisDesc":"Detail service synopsis of {}.",)"
      R"("responseDateDesc":"{}","postingDate":"{}","awardCeiling":"500000",)"
      R"("awardFloor":"50000","estimatedFunding":"2000000","expectedNumberOfAwards":"4"}}}})",
      h.Number, h.Title, h.AgencyCode, h.AgencyName, h.Title, h.CloseDate, h.OpenDate);
}

// The Grants.gov listings and the extract. Returns the extract's address.
inline std::string addGrantsGov(FakeWorld& w, const WorldSize& size) {
  GrantsListings g;
  for (int i = 0; i < size.nsfOnGrants; ++i) g.posted.push_back(nsfHit(i));
  for (int j = 0; j < size.nihPosted; ++j) g.posted.push_back(nihHit(j));
  for (int k = 0; k < size.otherPosted; ++k) g.posted.push_back(otherHit(k));
  // Repeats the NSF part of the posted inventory, so the same IDs turn up in two lists and have to
  // be merged by a reader.
  for (int i = 0; i < size.nsfOnGrants; ++i) g.nsfPosted.push_back(nsfHit(i));
  // Runs past nihPosted: the listings above that index are in the NIH list but not in the posted
  // one. By default that is nihHit(3).
  for (int j = 0; j < size.nihPosted + size.nihRecovered; ++j) g.nihPosted.push_back(nihHit(j));
  for (int k = 0; k < size.closed; ++k) g.closed.push_back(closedHit(k));
  for (int k = 0; k < size.nsfArchivedHits; ++k) g.nsfArchived.push_back(nsfArchivedHit(k));
  for (int k = 0; k < size.forecasted; ++k) {
    g.forecasted.push_back(agencyHit(380000 + k, fmt::format("FC-26-{:03}", k),
                                     trimmedTitle(topicTitle(k + 5, "Forecast Notice")), "DOE-SC",
                                     "Office of Science", today().plusDays(30),
                                     today().plusDays(120), "forecasted"));
  }

  // The extract holds every posted listing (the NIH-only ones too) except the
  // last few, which only the detail service knows.
  std::vector<GgHit> wanted = g.posted;
  for (int j = size.nihPosted; j < size.nihPosted + size.nihRecovered; ++j)
    wanted.push_back(nihHit(j));
  // The cap keeps the unsigned subtraction from wrapping when detailOnly exceeds the list. By
  // default 3 + 3 + 4 + 1 makes 11 wanted, of which 10 go into the extract and the recovered NIH
  // listing does not.
  const std::size_t inExtract =
      wanted.size() -
      std::min<std::size_t>(wanted.size(), static_cast<std::size_t>(size.detailOnly));
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Grants xmlns=\"http://apply.grants.gov/system/OpportunityDetail-V1.0\">\n";
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    // Each wanted listing goes to exactly one place, the extract or the detail replies. The two
    // synopses are worded differently, which also tells the sources apart.
    if (k < inExtract) {
      xml += extractRecord(wanted[k], "Extract synopsis of " + wanted[k].Title + ".");
    } else {
      g.details[wanted[k].ID] = detailData(wanted[k]);
    }
  }
  xml += "</Grants>\n";
  // Must follow the loop, which still adds details to g; after the move g is not to be used.
  w.grants(std::move(g));

  const CivilDate day = today();
  // The name carries today's date as year, month and day, for example "GrantsDBExtract20260305v2".
  // The archive, the XML inside it and the link text all share it.
  const std::string name =
      fmt::format("GrantsDBExtract{:04}{:02}{:02}v2", day.year, day.month, day.day);
  const std::string path = "/extracts/" + name + ".zip";
  w.page(Service::GrantsExtracts, path, zipOneEntry(name + ".xml", xml), 200, "application/zip");
  const std::string address = w.url(Service::GrantsExtracts, path);
  // Links the archive by its full address, since it is served by a different service from this
  // page.
  w.page(Service::GrantsWeb, "/xml-extract",
         "<html><body><h1>XML Extract</h1><a href=\"" + address + "\">" + name +
             ".zip</a></body></html>\n");
  return address;
}

// ---- the funders' own pages and the university's news

inline std::string htmlPage(std::string_view body) {
  return "<html><body>\n" + std::string(body) + "\n</body></html>\n";
}

inline void addCallPage(FakeWorld& w, Service s, const std::string& path, const std::string& title,
                        const CivilDate& due) {
  // The title goes into the HTML unescaped, so it must hold no markup characters. The due date is
  // written in words by longDate.
  w.page(s, path,
         htmlPage(fmt::format("<h1>{}</h1><p>Call for proposals. Applications are open. "
                              "Proposals due {}. Awards up to $750,000.</p>",
                              title, longDate(due))));
}

inline void addFunders(FakeWorld& w) {
  // One date 75 days ahead serves all the funders, so it is still open whenever the world is
  // built.
  const CivilDate due = today().plusDays(75);
  // Link crawls: a listing page whose opportunity links lead to dated pages.
  auto crawl = [&](Service s, const std::string& listing, const std::string& label,
                   const std::string& call, const std::string& title) {
    // The second link, to "/about", is no call and has no page here; a crawler is expected to
    // choose by the link's label or address. The call page is registered right after, so the first
    // link does lead somewhere.
    w.page(
        s, listing,
        htmlPage(fmt::format("<h1>Opportunities</h1><a href=\"{}\">{}</a><a href=\"/about\">About "
                             "us</a>",
                             call, label)));
    addCallPage(w, s, call, title, due);
  };
  crawl(Service::Darpa, "/work-with-us/opportunities",
        "Broad Agency Announcement: Resilient Autonomy",
        "/work-with-us/opportunities/hr001126s0001", "Resilient Autonomy");
  crawl(Service::Onr, "/work-with-us/funding-opportunities/announcements",
        "Funding Opportunity: Naval Materials Science", "/announcements/n00014-26-s-b001",
        "Naval Materials Science");
  crawl(Service::Rwjf, "/en/grants/active-funding-opportunities.html",
        "Call for Proposals: Health Equity Research", "/en/grants/health-equity-research.html",
        "Health Equity Research");
  crawl(Service::GoogleResearch, "/programs-and-events/",
        "Research Scholar Program call for proposals", "/programs-and-events/research-scholar/",
        "Research Scholar Program");

  // Catalogue pages of dated cards.
  auto catalog = [&](Service s, const std::string& path, const std::string& title) {
    // The facts stand on the listing itself, and the details link has no page behind it. The
    // length of the title serves as its number: "Grid Storage Breakthroughs" has 26 characters and
    // links to "/calls/26".
    w.page(s, path,
           htmlPage(fmt::format("<h2>Open Calls</h2><h3>Funding Opportunity: {}</h3><p>Full "
                                "applications due {}. <a href=\"/calls/{}\">Details</a></p>",
                                title, longDate(due), title.size())));
  };
  catalog(Service::ArpaE, "/", "Grid Storage Breakthroughs");
  catalog(Service::DoeScience, "/grants/FOAs/Open", "Early Career Research Program");
  catalog(Service::NasaNspires, "/external/", "Research Opportunities in Space Biology");

  // Pages that say nothing is open.
  w.page(Service::Iarpa, "/engage-with-us/open-r-d-opportunities",
         htmlPage("<h1>Open R&amp;D</h1><p>There are no open opportunities at this time.</p>"));
  w.page(Service::Moore, "/about/our-grantmaking",
         htmlPage("<h1>Our grantmaking</h1><p>The foundation does not accept unsolicited "
                  "proposals.</p>"));
  w.page(Service::Nvidia, "/en-us/industries/higher-education-research/academic-grant-program/",
         htmlPage("<h1>Academic Grant Program</h1><p>The program is not currently accepting new "
                  "applications.</p>"));

  w.page(Service::Simons, "/funding-opportunities/",
         htmlPage(fmt::format("<h3>Simons Investigators in Physics</h3><p>Status: Open. Deadline "
                              "{}. <a href=\"/funding-opportunities/investigators\">More</a></p>",
                              longDate(due))));
  // Sloan's three pages give three different answers: no open calls, letters accepted throughout
  // the year, and a fellowship with a due date. They have to be read separately.
  w.page(Service::Sloan, "/grants/open-calls",
         htmlPage("<p>The Foundation does not currently have any open calls.</p>"));
  w.page(Service::Sloan, "/grants/apply",
         htmlPage("<h1>Apply for a grant</h1><p>We accept letters of inquiry throughout the "
                  "year.</p>"));
  w.page(Service::Sloan, "/fellowships/apply-2",
         htmlPage(fmt::format("<h1>2027 Sloan Research Fellowships</h1><p>Nominations due {}.</p>",
                              longDate(due))));
  w.page(Service::Schmidt, "/opportunities/",
         htmlPage(fmt::format("<h2>Current open calls</h2><h3>AI2050 Fellowships</h3><p>Apply by "
                              "{}. <a href=\"/opportunities/ai2050\">Apply</a></p>",
                              longDate(due))));
  // Both Knight pages yield nothing open, although the first mentions open calls in its text.
  w.page(Service::Knight, "/how-we-fund/",
         htmlPage("<h1>How we fund</h1><p>Knight does not accept unsolicited proposals; we fund "
                  "through open calls.</p>"));
  w.page(Service::Knight, "/knight-cities-challenge/",
         htmlPage("<h1>Knight Cities Challenge</h1><p>The challenge is closed.</p>"));
  // Two steps, as in the link crawls: this page has no date, and the linked one, registered next,
  // has it.
  w.page(Service::AmazonScience, "/research-awards/call-for-proposals",
         htmlPage("<h1>Call for proposals</h1><a href=\"/research-awards/call-for-proposals/"
                  "fall-2026\">Fall cycle call for proposals</a>"));
  addCallPage(w, Service::AmazonScience, "/research-awards/call-for-proposals/fall-2026",
              "Amazon Research Awards Fall Cycle", due);
  // The link's label holds no word such as "call" or "proposal", only "Fellowship", and the date
  // again stands on the linked page.
  w.page(Service::Microsoft, "/en-us/research/academic-programs/",
         htmlPage("<a href=\"/en-us/research/academic-program/faculty-fellowship/\">Faculty "
                  "Fellowship</a>"));
  addCallPage(w, Service::Microsoft, "/en-us/research/academic-program/faculty-fellowship/",
              "Microsoft Research Faculty Fellowship", due);
  // Open and closed calls share one page, so the headings alone show that "Older RFP" is over.
  w.page(Service::MetaAI, "/research/request-for-proposals/",
         htmlPage(fmt::format("<h2>Open Proposals</h2><h3>Privacy-Enhancing Technologies RFP</h3>"
                              "<p>Proposals due {}.</p><h2>Closed Proposals</h2><h3>Older RFP</h3>",
                              longDate(due))));
  w.page(Service::BorBoard, "/programs/",
         htmlPage(fmt::format("<h1>Research Programs</h1><h3>Research and Development Program</h3>"
                              "<p>Proposals due {}.</p>",
                              longDate(due))));
}

inline void addUniversityNews(FakeWorld& w, const WorldSize& size) {
  std::string links;
  const CivilDate day = today();
  for (int i = 0; i < size.qruNews; ++i) {
    // The paths carry the current year and month, so the stories look recent on any day. Only the
    // list page is served; the stories have no pages of their own.
    links += fmt::format(
        "<li><a href=\"/eng/news-stories/{:04}/{:02}/story-{}/\">QRU engineers win research award "
        "for {}</a></li>\n",
        day.year, day.month, i, topicTitle(i + 13, "studies"));
  }
  w.page(Service::QruWeb, "/eng/news-stories/index.php",
         htmlPage("<h1>Engineering News</h1><ul>\n" + links + "</ul>"));
}

inline void addConnectivity(FakeWorld& w) {
  // The body is exactly this text without a newline, in case it is compared as a whole.
  w.page(Service::ConnectTest, "/connecttest.txt", "Microsoft Connect Test", 200, "text/plain");
}

// Fills the whole world. Returns the extract's address.
inline std::string buildWorld(FakeWorld& w, const WorldSize& size) {
  // Each step registers its own pages and needs nothing from the others; only the extract's
  // address has to be kept for the caller.
  addNSFSite(w, size);
  const std::string extract = addGrantsGov(w, size);
  addFunders(w);
  addUniversityNews(w, size);
  addConnectivity(w);
  return extract;
}

}  // namespace orvanta::e2e

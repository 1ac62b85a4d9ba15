#include "xlsx/xlsx_reader.hpp"

#include <algorithm>
#include <optional>

#include "core/text.hpp"
#include "xlsx/xlsx_values.hpp"

namespace orvanta {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::string_view kSharedStringsPart = "xl/sharedStrings.xml";
constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kWorkbookRelsPart = "xl/_rels/workbook.xml.rels";

// The caps and wording that differ between the two upload kinds.
struct PackageRules {
  std::size_t maxEntries;
  std::uint64_t maxDeclaredTotal;
  std::string_view expansionMessage;
  std::uint64_t sharedStringsLimit;
  bool sharedStringsParseDetail;
};

constexpr PackageRules kWorkbookRules{
    500, 150 * kMiB, "The workbook expands beyond the 150 MB safety limit", 32 * kMiB, true};
constexpr PackageRules kFacultyRules{
    250, 50 * kMiB, "The workbook expands beyond the 50 MB safety limit", 12 * kMiB, false};
constexpr std::uint64_t kWorkbookMetaLimit = 2 * kMiB;
constexpr std::uint64_t kWorkbookSheetLimit = 70 * kMiB;
constexpr std::uint64_t kFacultySheetLimit = 25 * kMiB;

// An opened upload: its archive, its entries by name (a later entry of a
// repeated name wins) and its shared strings. The archive counts what its
// parts actually inflate to, all parts together, against the package's
// expansion cap: declared sizes can lie.
struct Package {
  ZipArchive archive;
  std::map<std::string, std::size_t> entries;
  const PackageRules* rules = nullptr;
  std::vector<std::string> sharedStrings;

  std::optional<ZipEntry> entry(std::string_view name) const {
    auto it = entries.find(std::string(name));
    if (it == entries.end()) return std::nullopt;
    return ZipEntry{&archive, it->second};
  }
};

// One part's bytes, or the part's own failure, or the package's expansion
// cap passed: that last one ends the reading of the whole upload.
struct PartRead {
  Result<std::string> bytes;
  bool overExpansion = false;
};

// Reads a part under its own cap and what the package has left; whatever was
// inflated counts, also for a part that then fails.
PartRead readCounted(Package& pkg, const ZipEntry& entry, std::uint64_t partLimit) {
  ZipEntryRead read = readZipEntryUpTo(entry, partLimit);
  if (read.error) return {fail(*read.error)};
  if (read.pastArchiveLimit) return {fail(std::string(pkg.rules->expansionMessage)), true};
  if (read.bytes.size() > partLimit) return {fail("entry exceeds safety limit")};
  return {std::move(read.bytes)};
}

// A part's bytes; a failure of the part reads prefix + its text, the
// expansion cap reads as itself.
Result<std::string> readPart(Package& pkg, const ZipEntry& entry, std::uint64_t limit,
                             std::string_view failurePrefix) {
  PartRead read = readCounted(pkg, entry, limit);
  if (read.bytes || read.overExpansion) return std::move(read.bytes);
  return fail(std::string(failurePrefix) + read.bytes.error().text());
}

Status checkEntries(const ZipArchive& archive, const PackageRules& rules) {
  if (archive.entryCount() > rules.maxEntries) {
    return fail("The workbook contains too many ZIP entries");
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < archive.entryCount(); ++i) {
    std::uint64_t size = archive.declaredSize(i);
    if (size > rules.maxDeclaredTotal - total) return fail(std::string(rules.expansionMessage));
    total += size;
  }
  return {};
}

Result<std::vector<std::string>> readSharedStrings(Package& pkg, const PackageRules& rules) {
  std::vector<std::string> strings;
  auto entry = pkg.entry(kSharedStringsPart);
  if (!entry) return strings;
  auto bytes =
      readPart(pkg, *entry, rules.sharedStringsLimit, "Could not read Excel shared strings: ");
  if (!bytes) return Unexpected(bytes.error());
  auto parsed = parseSharedStrings(*bytes);
  if (!parsed) {
    if (!rules.sharedStringsParseDetail) return fail("Could not parse Excel shared strings");
    return fail("Could not parse Excel shared strings: " + parsed.error().text());
  }
  strings.reserve(parsed->Items.size());
  for (const auto& item : parsed->Items) strings.push_back(item.String());
  return strings;
}

Result<Package> openPackage(std::string_view bytes, const PackageRules& rules) {
  auto archive = ZipArchive::open(bytes, rules.maxDeclaredTotal);
  if (!archive) return fail("The file is not a readable .xlsx workbook: " + archive.error().text());
  if (auto st = checkEntries(*archive, rules); !st) return Unexpected(st.error());
  Package pkg{std::move(*archive), {}, &rules, {}};
  for (std::size_t i = 0; i < pkg.archive.entryCount(); ++i) {
    pkg.entries[pkg.archive.entryName(i)] = i;
  }
  auto shared = readSharedStrings(pkg, rules);
  if (!shared) return Unexpected(shared.error());
  pkg.sharedStrings = std::move(*shared);
  return pkg;
}

std::string cellText(const rawXLSXCell& cell, const std::vector<std::string>& sharedStrings) {
  if (cell.Type == "s") {
    auto index = xlsx_detail::wholeNumber(cell.Value);
    if (index && *index >= 0 && static_cast<std::size_t>(*index) < sharedStrings.size()) {
      return sharedStrings[static_cast<std::size_t>(*index)];
    }
    return cell.Value;
  }
  if (cell.Type == "inlineStr") return cell.Inline.String();
  return cell.Value;
}

XLSXCellKind cellKind(std::string_view type) {
  if (type.empty() || type == "n") return XLSXCellKind::Number;
  if (type == "b") return XLSXCellKind::Boolean;
  if (type == "e") return XLSXCellKind::Error;
  if (type == "d") return XLSXCellKind::Date;
  return XLSXCellKind::Text;  // "s", "inlineStr", "str", or a type no writer uses
}

// Calls visit(column, cell) for each cell of the row: a cell without
// reference letters takes the column after the previous cell's.
template <class Visit>
void forEachRowCell(const rawXLSXRow& row, Visit visit) {
  int running = 1;
  for (const auto& cell : row.Cells) {
    int column = xlsxRefColumn(cell.Ref);
    if (column == 0) column = running;
    visit(column, cell);
    running = column + 1;
  }
}

// A relationship target as a part name: backslashes become slashes, a
// leading slash goes, and a target outside "xl/" is taken relative to it.
std::string sheetPartName(std::string target) {
  std::replace(target.begin(), target.end(), '\\', '/');
  if (target.starts_with('/')) target.erase(0, 1);
  if (!target.starts_with("xl/")) {
    if (target.starts_with("../")) target.erase(0, 3);
    target.insert(0, "xl/");
  }
  return target;
}

// The workbook's sheet list and its relationship table (id to target).
struct SheetDirectory {
  rawXLSXWorkbook book;
  std::map<std::string, std::string> targets;
};

Result<SheetDirectory> readSheetDirectory(Package& pkg) {
  auto bookPart = pkg.entry(kWorkbookPart);
  auto relsPart = pkg.entry(kWorkbookRelsPart);
  if (!bookPart || !relsPart) return fail("Workbook metadata is incomplete");
  auto bookXml = readPart(pkg, *bookPart, kWorkbookMetaLimit, "Could not read workbook metadata: ");
  if (!bookXml) return Unexpected(bookXml.error());
  auto relsXml =
      readPart(pkg, *relsPart, kWorkbookMetaLimit, "Could not read workbook relationships: ");
  if (!relsXml) return Unexpected(relsXml.error());
  auto book = parseWorkbook(*bookXml);
  if (!book) return fail("Could not parse workbook sheet list: " + book.error().text());
  auto rels = parseWorkbookRelationships(*relsXml);
  if (!rels) return fail("Could not parse workbook relationships: " + rels.error().text());
  SheetDirectory dir{std::move(*book), {}};
  for (const auto& rel : rels->Items) dir.targets[rel.ID] = trimSpace(rel.Target);
  return dir;
}

// A listed sheet whose part exists.
struct ListedSheet {
  std::string name;
  std::string part;
  ZipEntry entry;
};

// The sheets of the list whose relationship and part exist, in list order.
// Two sheets on one part are refused: each would parse the same part again,
// so a small upload could list one large part many times.
Result<std::vector<ListedSheet>> listedSheets(const Package& pkg, const SheetDirectory& dir) {
  std::vector<ListedSheet> listed;
  std::map<std::string, std::string> sheetOfPart;
  for (const auto& sheet : dir.book.Sheets) {
    auto target = dir.targets.find(sheet.RelID);
    if (target == dir.targets.end() || target->second.empty()) continue;
    std::string part = sheetPartName(target->second);
    auto entry = pkg.entry(part);
    if (!entry) continue;
    auto [first, isNew] = sheetOfPart.emplace(part, sheet.Name);
    if (!isNew) {
      return fail("The workbook's sheets " + quoteText(first->second) + " and " +
                  quoteText(sheet.Name) + " share the part " + part);
    }
    listed.push_back({sheet.Name, std::move(part), *entry});
  }
  return listed;
}

Result<std::map<std::string, rawXLSXWorksheet>> readListedSheets(Package& pkg) {
  auto dir = readSheetDirectory(pkg);
  if (!dir) return Unexpected(dir.error());
  auto listed = listedSheets(pkg, *dir);
  if (!listed) return Unexpected(listed.error());
  std::map<std::string, rawXLSXWorksheet> sheets;
  for (const ListedSheet& sheet : *listed) {
    std::string quoted = quoteText(sheet.name);
    auto bytes =
        readPart(pkg, sheet.entry, kWorkbookSheetLimit, "Could not read sheet " + quoted + ": ");
    if (!bytes) return Unexpected(bytes.error());
    auto parsed = parseWorksheet(*bytes);
    if (!parsed) return fail("Could not parse sheet " + quoted + ": " + parsed.error().text());
    sheets[sheet.name] = std::move(*parsed);
  }
  return sheets;
}

bool isWorksheetPart(std::string_view name) {
  return name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml");
}

}  // namespace

int xlsxRefColumn(std::string_view ref) {
  int column = 0;
  for (char c : ref) {
    int letter = 0;
    if (c >= 'A' && c <= 'Z') {
      letter = c - 'A' + 1;
    } else if (c >= 'a' && c <= 'z') {
      letter = c - 'a' + 1;
    } else {
      break;
    }
    column = std::min(column * 26 + letter, kExcelMaxColumn);
  }
  return column;
}

std::map<int, std::string> xlsxRowValues(const rawXLSXRow& row,
                                         const std::vector<std::string>& sharedStrings) {
  std::map<int, std::string> values;
  forEachRowCell(row, [&](int column, const rawXLSXCell& cell) {
    values[column] = trimSpace(cellText(cell, sharedStrings));
  });
  return values;
}

std::map<int, XLSXCell> xlsxRowCells(const rawXLSXRow& row,
                                     const std::vector<std::string>& sharedStrings) {
  std::map<int, XLSXCell> cells;
  forEachRowCell(row, [&](int column, const rawXLSXCell& cell) {
    cells[column] = {trimSpace(cellText(cell, sharedStrings)), cellKind(cell.Type)};
  });
  return cells;
}

SPAWorkbookSheets readSPAWorkbookSheets(std::string_view bytes) {
  SPAWorkbookSheets result;
  auto pkg = openPackage(bytes, kWorkbookRules);
  if (!pkg) {
    result.Messages.push_back(pkg.error().text());
    return result;
  }
  auto sheets = readListedSheets(*pkg);
  if (!sheets) {
    result.Messages.push_back(sheets.error().text());
    return result;
  }
  result.Sheets = std::move(*sheets);
  result.SharedStrings = std::move(pkg->sharedStrings);
  return result;
}

FacultyWorkbookRead readFacultyWorkbookSheets(std::string_view bytes,
                                              const FacultySheetVisitor& visit) {
  FacultyWorkbookRead result;
  auto pkg = openPackage(bytes, kFacultyRules);
  if (!pkg) {
    result.Problems.push_back(pkg.error().text());
    return result;
  }
  std::vector<std::string>& problems = result.Problems;
  for (const auto& [name, index] : pkg->entries) {  // the map keeps byte order
    if (!isWorksheetPart(name)) continue;
    PartRead read = readCounted(*pkg, ZipEntry{&pkg->archive, index}, kFacultySheetLimit);
    if (read.overExpansion) {
      problems = {read.bytes.error().text()};
      return result;
    }
    auto& data = read.bytes;
    if (!data) {
      problems.push_back("Could not read " + name + ": " + data.error().text());
      continue;
    }
    auto sheet = parseWorksheet(*data);
    if (!sheet) {
      problems.push_back("Could not parse " + name + ": " + sheet.error().text());
      continue;
    }
    if (visit(*sheet, pkg->sharedStrings)) {
      problems.clear();  // problems of earlier sheets no longer matter
      result.HeaderFound = true;
      return result;
    }
  }
  if (problems.empty()) {
    problems.push_back(
        "Could not find the Faculty Import header row. Download a fresh ORVANTA template and keep "
        "the column headers unchanged.");
  }
  return result;
}

}  // namespace orvanta

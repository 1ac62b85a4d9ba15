/*
 * Streams the XML parts of a workbook into the raw structs. Walker tracks the path of open
 * elements, and walk calls a parser's step after each node. The step matches start tags by path: a
 * container tag appends an item, and a text element hands Walker a string that later next calls
 * fill. Children go to the last item appended, so a container must be seen before its content.
 */
#include <algorithm>
#include <initializer_list>
#include <span>

#include "core/text.hpp"
#include "core/xml_stream.hpp"
#include "xlsx/xlsx_raw.hpp"
#include "xlsx/xlsx_values.hpp"

namespace orvanta {

namespace {

// The sheet's id attribute is looked up by this namespace, since the prefix bound to it is up to
// the document.
constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Walks a document keeping the local names of the open elements, and gathers
// the character data directly inside one chosen element.
class Walker {
 public:
  explicit Walker(std::string_view xml) : x_(xml) {}

  Result<bool> next() {
    auto more = x_.next();
    if (!more || !*more) return more;
    if (x_.isStart()) {
      // At a start tag depth() is the number of open ancestors, so this drops the names left by
      // closed siblings and their children. End tags leave path_ alone, and startAt looks at it
      // only on start tags.
      path_.resize(static_cast<std::size_t>(x_.depth()));
      path_.push_back(x_.localName());
    } else if (x_.isEnd()) {
      // An end tag reports the depth of its start tag, one less than that of the text between
      // them.
      if (capture_ && x_.depth() + 1 == captureDepth_) capture_ = nullptr;
    } else if (capture_ && x_.isText() && x_.depth() == captureDepth_) {
      // Appends, because the text may arrive in several nodes.
      capture_->append(x_.text());
    }
    return true;
  }

  // A start tag whose path below the root element is prefix then tail.
  bool startAt(std::span<const std::string_view> prefix,
               std::initializer_list<std::string_view> tail = {}) const {
    // The 1 stands for the root, whose name is not checked: {"si"} needs a path of two names.
    // Comparing sizes first also keeps the comparisons below within path_.
    if (!x_.isStart() || path_.size() != 1 + prefix.size() + tail.size()) return false;
    auto below = path_.begin() + 1;
    return std::equal(prefix.begin(), prefix.end(), below) &&
           std::equal(tail.begin(), tail.end(), below + static_cast<long>(prefix.size()));
  }

  // Collects the element's direct text into target; a repeated element
  // replaces what an earlier one gave.
  void captureText(std::string& target) {
    target.clear();
    if (x_.isEmpty()) return;
    // The pointer must stay valid until the end tag. The vectors owning the targets grow only at
    // start tags of rows, cells, items or runs, which come after that.
    capture_ = &target;
    captureDepth_ = x_.depth() + 1;
  }

  const XmlStream& xml() const { return x_; }

 private:
  XmlStream x_;
  // Views, not copies: the names that XmlStream hands out must outlive the node they came from.
  std::vector<std::string_view> path_;
  std::string* capture_ = nullptr;
  int captureDepth_ = -1;
};

// Runs step on every node, stopping at the first error of the parser or of
// the step.
template <class Step>
Status walk(Walker& w, Step step) {
  while (true) {
    auto more = w.next();
    if (!more) return Unexpected(more.error());
    if (!*more) return {};
    if (auto st = step(); !st) return st;
  }
}

// The text and runs of a rich text whose element has the path at.
void richTextStep(Walker& w, std::span<const std::string_view> at, rawXLSXRichText& rich) {
  // The whole path has to match, so a t inside another child, such as the phonetic rPh, is not
  // mixed into the text.
  if (w.startAt(at, {"t"})) {
    w.captureText(rich.Text);
  } else if (w.startAt(at, {"r"})) {
    rich.Runs.emplace_back();
  } else if (w.startAt(at, {"r", "t"}) && !rich.Runs.empty()) {
    w.captureText(rich.Runs.back().Text);
  }
}

// Paths start below the root element, as startAt expects.
constexpr std::string_view kItemPath[] = {"si"};
constexpr std::string_view kRowPath[] = {"sheetData", "row"};
constexpr std::string_view kCellPath[] = {"sheetData", "row", "c"};
constexpr std::string_view kInlinePath[] = {"sheetData", "row", "c", "is"};
constexpr std::string_view kSheetPath[] = {"sheets", "sheet"};
constexpr std::string_view kRelationshipPath[] = {"Relationship"};

Result<std::int64_t> rowNumber(const std::optional<std::string>& attr) {
  // A missing or blank number is no error: 0 marks it as absent.
  if (!attr || trimSpaceView(*attr).empty()) return 0;
  auto number = xlsx_detail::wholeNumber(*attr);
  if (!number) {
    return fail("row number " + quoteText(*attr) + " is not a whole number");
  }
  return *number;
}

}  // namespace

Result<rawXLSXSharedStrings> parseSharedStrings(std::string_view xml) {
  rawXLSXSharedStrings strings;
  Walker w(xml);
  auto st = walk(w, [&]() -> Status {
    if (w.startAt(kItemPath)) {
      // Added even if the item turns out empty, because cells refer to shared strings by position
      // and a skipped item would shift the later ones.
      strings.Items.emplace_back();
    } else if (!strings.Items.empty()) {
      richTextStep(w, kItemPath, strings.Items.back());
    }
    return {};
  });
  if (!st) return Unexpected(st.error());
  return strings;
}

Result<rawXLSXWorksheet> parseWorksheet(std::string_view xml) {
  rawXLSXWorksheet sheet;
  Walker w(xml);
  auto st = walk(w, [&]() -> Status {
    if (w.startAt(kRowPath)) {
      auto number = rowNumber(w.xml().attr("r"));
      if (!number) return Unexpected(number.error());
      // Rows of a sheet tend to have alike widths: reserving saves moving cells.
      std::size_t width = sheet.Rows.empty() ? 0 : sheet.Rows.back().Cells.size();
      // The width above is read before this line, after which back() would be the new, empty row.
      rawXLSXRow& row = sheet.Rows.emplace_back();
      row.R = *number;
      row.Cells.reserve(width);
    } else if (w.startAt(kCellPath) && !sheet.Rows.empty()) {
      rawXLSXCell& cell = sheet.Rows.back().Cells.emplace_back();
      cell.Ref = w.xml().attr("r").value_or("");
      cell.Type = w.xml().attr("t").value_or("");
    } else if (!sheet.Rows.empty() && !sheet.Rows.back().Cells.empty()) {
      // Other nodes inside a row belong to the cell opened last. A formula's f element matches
      // neither path below and is ignored.
      rawXLSXCell& cell = sheet.Rows.back().Cells.back();
      if (w.startAt(kCellPath, {"v"})) {
        w.captureText(cell.Value);
      } else {
        richTextStep(w, kInlinePath, cell.Inline);
      }
    }
    return {};
  });
  if (!st) return Unexpected(st.error());
  return sheet;
}

Result<rawXLSXWorkbook> parseWorkbook(std::string_view xml) {
  rawXLSXWorkbook book;
  Walker w(xml);
  auto st = walk(w, [&]() -> Status {
    if (w.startAt(kSheetPath)) {
      // A missing attribute becomes empty text, and the sheet stays in the list.
      book.Sheets.push_back({.Name = w.xml().attr("name").value_or(""),
                             .RelID = w.xml().attrNs("id", kRelationshipsNs).value_or("")});
    }
    return {};
  });
  if (!st) return Unexpected(st.error());
  return book;
}

Result<rawXLSXWorkbookRelationships> parseWorkbookRelationships(std::string_view xml) {
  rawXLSXWorkbookRelationships rels;
  Walker w(xml);
  auto st = walk(w, [&]() -> Status {
    if (w.startAt(kRelationshipPath)) {
      // Keeps document order and repeated ids; nothing is merged here.
      rels.Items.push_back(
          {.ID = w.xml().attr("Id").value_or(""), .Target = w.xml().attr("Target").value_or("")});
    }
    return {};
  });
  if (!st) return Unexpected(st.error());
  return rels;
}

std::string rawXLSXRichText::String() const {
  if (!Text.empty()) return Text;
  std::string joined;
  for (const auto& run : Runs) joined += run.Text;
  return joined;
}

}  // namespace orvanta

/*
 * Formats quarter-hour rows as CSV or JSON Lines in a character buffer and passes it to the stream
 * in large blocks. Both writers ask the block for room, move one pointer through the row as each
 * piece is written, then tell the block where the row ended. The pieces are not checked against
 * the end of that room, so the room per row must cover the longest row. Write errors are not
 * reported here; they stay in the stream's state for the caller.
 */
#include "report/record_writer.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "report/iso_time_writer.h"

namespace {

// The rows go out in blocks this large rather than a few bytes at a time.
constexpr std::size_t kBlockBytes = 64 * 1024;
// Room for a row's time, its three numbers and its separators.
constexpr std::size_t kNumberRoom = 12;
// The longest int32_t, -2147483648, takes 11 characters, so 12 hold it with its comma. The 16 more
// cover the fixed parts of a row: 11 characters in JSON, from the opening brace to the line feed,
// and the CR LF in CSV.
constexpr std::size_t kRowRoom = kIsoTimeRoom + 3 * kNumberRoom + 16;

char* Text(std::string_view text, char* out) {
  return std::copy(text.begin(), text.end(), out);
}

char* Number(int32_t value, char* out) {
  return std::to_chars(out, out + kNumberRoom, value).ptr;
}

// Rows gathered into one buffer and handed to the stream a block at a time.
class TRowBlock {
 public:
  TRowBlock(std::ostream& out, std::size_t rows, std::size_t rowRoom)
      : out_(out), rowRoom_(rowRoom) {
    // Done flushes at kBlockBytes, so a row starts below that size and one rowRoom more is enough:
    // the text never has to grow and move.
    text_.reserve(std::min(rows * rowRoom, kBlockBytes) + rowRoom);
  }
  // The last, part-filled block goes out here, so a test of the stream tells the whole truth only
  // after this object is gone.
  ~TRowBlock() { Flush(); }

  // Room for one row; Done says where it ended.
  char* Row() {
    const std::size_t used = text_.size();
    text_.resize(used + rowRoom_);
    return text_.data() + used;
  }
  void Done(const char* end) {
    text_.resize(static_cast<std::size_t>(end - text_.data()));
    if (text_.size() >= kBlockBytes) Flush();
  }

 private:
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

  std::ostream& out_;
  std::size_t rowRoom_;
  std::string text_;
};

char* CsvValue(const std::optional<int32_t>& value, char* out) {
  *out++ = ',';
  return value ? Number(*value, out) : out;
}

char* JsonValue(const std::string& key, const std::optional<int32_t>& value, char* out) {
  out = Text(key, out);
  return value ? Number(*value, out) : Text("null", out);
}

}  // namespace

std::vector<std::string> ValueColumns(const TMonthData& data) {
  std::vector<std::string> columns = {"channel1_" + UnitOf(data, 1), "channel2_" + UnitOf(data, 2)};
  if (HasDifference(data)) columns.push_back("difference_kW");
  return columns;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void WriteCsvHeader(std::ostream& out, const std::vector<std::string>& columns) {
  out << "end";
  for (const std::string& column : columns) out << ',' << CsvField(column);
  out << "\r\n";
}

void WriteCsvRows(std::ostream& out, const std::vector<TQuarterRow>& rows, bool withDifference,
                  bool utc) {
  TIsoTimeWriter times(utc);
  TRowBlock block(out, rows.size(), kRowRoom);
  for (const TQuarterRow& row : rows) {
    char* p = times.Write(row.End, block.Row());
    p = CsvValue(row.Channel1, p);
    p = CsvValue(row.Channel2, p);
    if (withDifference) p = CsvValue(row.Difference, p);
    *p++ = '\r';
    *p++ = '\n';
    block.Done(p);
  }
}

void WriteJsonRows(std::ostream& out, const std::vector<std::string>& columns,
                   const std::vector<TQuarterRow>& rows, bool utc) {
  std::vector<std::string> keys;
  std::size_t room = kRowRoom;
  // The keys are built once and their lengths join the room for a row. They pair with the values
  // by position, so with two columns the difference is left out.
  for (std::size_t c = 0; c < columns.size() && c < 3; ++c) {
    keys.push_back(",\"" + columns[c] + "\":");
    room += keys.back().size();
  }
  TIsoTimeWriter times(utc);
  TRowBlock block(out, rows.size(), room);
  for (const TQuarterRow& row : rows) {
    const std::optional<int32_t> values[3] = {row.Channel1, row.Channel2, row.Difference};
    char* p = Text("{\"end\":\"", block.Row());
    p = times.Write(row.End, p);
    *p++ = '"';
    for (std::size_t c = 0; c < keys.size(); ++c) p = JsonValue(keys[c], values[c], p);
    *p++ = '}';
    *p++ = '\n';
    block.Done(p);
  }
}

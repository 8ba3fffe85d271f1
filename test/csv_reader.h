#pragma once
// A strict CSV reader as RFC 4180 has it, for reading back what the writers
// made the way a spreadsheet program would: records end with CR LF, fields
// are separated by commas, a field that begins with a double quote runs to the
// closing quote and holds commas, line ends and doubled quotes ("" is one ").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using CsvRecord = std::vector<std::string>;

// The records of bytes, or nothing when bytes are not well-formed CSV: a quote
// inside an unquoted field, anything but a comma or a line end behind a closing
// quote, a quoted field that never closes, a lone CR or LF, or a last record
// without its CR LF.
inline std::optional<std::vector<CsvRecord>> ReadCsvRecords(std::string_view bytes) {
  std::vector<CsvRecord> records;
  CsvRecord record;
  size_t i = 0;
  while (i < bytes.size()) {
    std::string field;
    if (bytes[i] == '"') {
      ++i;
      for (;;) {
        if (i >= bytes.size()) return std::nullopt;
        if (bytes[i] == '"') {
          if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += bytes[i++];
      }
    } else {
      while (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
        if (bytes[i] == '"') return std::nullopt;
        field += bytes[i++];
      }
    }
    record.push_back(std::move(field));
    if (i < bytes.size() && bytes[i] == ',') {
      ++i;
      if (i == bytes.size()) return std::nullopt;  // a comma cannot end the file
      continue;
    }
    if (bytes.substr(i, 2) != "\r\n") return std::nullopt;
    i += 2;
    records.push_back(std::move(record));
    record.clear();
  }
  return records;
}

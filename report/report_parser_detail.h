#pragma once
// The parser's keywords and line extractors, open to the tests and to the
// check of the values read (report/value_check.h), which walks the same lines.
// Each extractor works on one line already freed of its line end, writes only
// its own fields, and returns 0 when the line had the expected form and -1
// when not.

#include <cstdint>
#include <string_view>

#include "report/measure_info.h"

namespace report_parser_detail {

// Keywords at line start, code page 932.
inline constexpr std::string_view kDateTime = "\x91\xAA\x92\xE8\x93\xFA\x8E\x9E";        // 測定日時
inline constexpr std::string_view kMeasureNo = "\x91\xAA\x92\xE8\x82\x6D\x82\x8F";       // 測定Ｎｏ
inline constexpr std::string_view kSampleInfo = "\x8E\x8E\x97\xBF\x8F\xEE\x95\xF1";      // 試料情報
inline constexpr std::string_view kCesiumTotal = "\xBE\xBC\xB3\xD1\x8D\x87\x8C\x76";     // ｾｼｳﾑ合計
inline constexpr std::string_view kContainer = "\x8E\x8E\x97\xBF\x97\x65\x8A\xED";       // 試料容器
inline constexpr std::string_view kDuration = "\x91\xAA\x92\xE8\x8E\x9E\x8A\xD4";        // 測定時間
inline constexpr std::string_view kSampleWeight = "\x8E\x8E\x97\xBF\x8F\x64\x97\xCA";    // 試料重量
inline constexpr std::string_view kSpectrumResult =                                       // スペクトル解析結果
    "\x83\x58\x83\x79\x83\x4E\x83\x67\x83\x8B\x89\xF0\x90\xCD\x8C\x8B\x89\xCA";
inline constexpr std::string_view kSearchedPeaks =                                        // サーチドピーク
    "\x83\x54\x81\x5B\x83\x60\x83\x68\x83\x73\x81\x5B\x83\x4E";
inline constexpr std::string_view kNuclideKeys[kNuclideCount] = {"    I-131", "    Cs-137", "    Cs-134",
                                                          "    K-40"};
inline constexpr std::string_view kPeakNumbers[kSearchedPeakCount] = {
    "        1", "        2", "        3", "        4", "        5", "        6",
    "        7", "        8", "        9", "       10", "       11", "       12"};
inline constexpr size_t kPeakNumberBytes = 9;

// Longest piece of a line that one read delivers, the LF included.
constexpr size_t kPieceBytes = 1022;

// The line as the parser sees it: up to its first zero byte, with CR or LF in
// its last two places cut off.
std::string_view CutLineEnd(const char* piece, size_t length);

int ParseDateTime(std::string_view line, int32_t& date, int32_t& time);
int GetMeasureNo(std::string_view line, FixedText<1024>& value);
int GetColonText(std::string_view line, FixedText<1024>& value);
int GetColonWord(std::string_view line, FixedText<1024>& value);
int ParseCesiumTotal(std::string_view line, FixedText<1024>& total, FixedText<1024>& error);
int ParseNuclideRow(std::string_view line, NuclideResult& row);
int GetSpectrumName(std::string_view line, FixedText<256>& name);
// rest: the peak line behind its nine bytes of number.
int GetPeakWord(std::string_view rest, FixedText<256>& peak);

}  // namespace report_parser_detail

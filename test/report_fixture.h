#pragma once
// Report texts, spectrum files and log reading for the tests of the
// processing. A test "PDF" holds a report text: the test converter "copy"
// turns it into the text file the real converter would write.

#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "test/temp_dir.h"

inline std::string Cp932(const std::string& utf8) {
  return Utf16ToCp932(Utf8ToUtf16(utf8).value()).value();
}

struct ReportFields {
  std::string measureNo = "357";
  std::string dateLine = "2012年04月08日 10時05分30秒";
  std::string duration = "600";
  std::string spectrumName = "20120408_01.ats";
  std::string container = "Marinelli 1l";
  std::string sampleInfo = "土壌 A地点";
};

// A report text as the converter writes it: code page 932, CR LF.
inline std::string ReportText(const ReportFields& r = {}) {
  std::string utf8 =
      "分析結果報告書\r\n"
      "測定日時 : " + r.dateLine + "\r\n"
      "測定Ｎｏ : " + r.measureNo + "\r\n"
      "試料情報 : " + r.sampleInfo + "\r\n"
      "ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq\r\n"
      "試料容器 : " + r.container + "\r\n"
      "測定時間 : " + r.duration + " 秒\r\n"
      "試料重量 : 1012.5 g\r\n"
      "    I-131         0.52 Bq         20.0%      ±0.10 Bq       -               Y\r\n"
      "    Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X\r\n"
      "スペクトル解析結果 : " + r.spectrumName + " 2\r\n"
      "サーチドピーク\r\n"
      "      No.   Energy\r\n"
      "        1    661.7   1234\r\n";
  return Cp932(utf8);
}

// A spectrum file head in UTF-16LE with its mark, as the instrument writes it.
inline std::string AtsFile(const std::string& date = "04/08/2012 10:05:30", const std::string& time = "600",
                           const std::string& temperature = "25.3") {
  std::string utf8 = "ATOMTEXSPECTRUM = AT1320A\r\nDATE = " + date + "\r\nREMARK = test\r\nTIME = " + time +
                     "\r\nTEMPERATURE = " + temperature + "\r\n";
  for (int i = 0; i < 20; ++i) utf8 += std::to_string(i * 7) + "\r\n";
  std::u16string wide = Utf8ToUtf16(utf8).value();
  std::string bytes = "\xFF\xFE";
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// The log's lines without their time stamps ("yyyymmdd_hhhhmmss,").
inline std::vector<std::string> LogLines(const std::string& workFolder) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(workFolder + "log.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.size() > 18 ? line.substr(18) : line);
  }
  return lines;
}

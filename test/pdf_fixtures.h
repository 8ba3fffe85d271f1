#pragma once
// Small hand-made PDFs for the converter's tests: the shapes of broken and
// unusual files that a report generator never writes.

#include <cstdio>
#include <string>
#include <vector>

// A PDF of the given objects (numbered from 1) with a correct cross-reference
// table; trailerExtra goes into the trailer dictionary.
inline std::string BuildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "") {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

inline std::string Stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// pageCount pages that each show text in Courier 10 at (20, 100).
inline std::string TextPdf(int pageCount, const std::string& text = "AB") {
  std::string kids;
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>",
      Stream("BT /F1 10 Tf 20 100 Td (" + text + ") Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
  };
  for (int i = 0; i < pageCount; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 3 0 R "
                      "/Resources << /Font << /F1 4 0 R >> >> >>");
  }
  return BuildPdf(objects);
}

// One page whose content stream is content, with Courier as /F1.
inline std::string ContentPdf(const std::string& content) {
  return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> >>",
                   Stream(content), "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
}

// A page whose text can only be read with a user password: the standard
// security handler with values that the empty password does not open.
inline std::string EncryptedPdf() {
  const std::string hash32(64, 'A');
  return BuildPdf(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
          "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 /O <" + hash32 + "> /U <" + hash32 + "> >>",
      },
      "/Encrypt 4 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

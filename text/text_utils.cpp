/*
 * Strips the quotes of an argument and edits code page 932 texts in place. Each edit walks the
 * text by CharStep until the terminator. Edits that can shorten the text read at one index and
 * write at another; the write index never passes the read index, so no second buffer is needed.
 * Full-width folding takes its results from a table filled at compile time.
 */
#include <array>
#include <cstring>

#include "text/fixed_text.h"
#include "text/text_utils.h"

namespace {

constexpr size_t kArgLimit = 1023;  // bytes of an argument, terminator not counted

bool IsBlank(char c) { return c == ' '; }

// How far a scan moves from text[i]: over the whole character that begins
// there, never over the terminator.
size_t CharStep(const char* text, size_t i) { return Cp932CharLength(text + i); }

// ASCII folds of the two-byte codes 81 xx and 82 xx; 0 where nothing folds.
struct FoldTable {
  std::array<char, 256> lead81{};
  std::array<char, 256> lead82{};

  constexpr FoldTable() {
    for (int i = 0; i < 10; ++i) lead82[0x4F + i] = static_cast<char>('0' + i);
    // The second byte is the index: 82 61 is entry 0x60 + 1 and folds to 'B'.
    for (int i = 0; i < 26; ++i) lead82[0x60 + i] = static_cast<char>('A' + i);
    for (int i = 0; i < 26; ++i) lead82[0x81 + i] = static_cast<char>('a' + i);
    struct Pair {
      unsigned char second;
      char ascii;
    };
    constexpr Pair kPunctuation[] = {
        {0x40, ' '}, {0x49, '!'}, {0x68, '"'}, {0x94, '#'},  {0x90, '$'}, {0x93, '%'}, {0x95, '&'},
        {0x66, '\''}, {0x69, '('}, {0x6A, ')'}, {0x96, '*'}, {0x7B, '+'}, {0x43, ','}, {0x7C, '-'},
        {0x44, '.'}, {0x5E, '/'}, {0x46, ':'}, {0x47, ';'},  {0x83, '<'}, {0x81, '='}, {0x84, '>'},
        {0x48, '?'}, {0x97, '@'}, {0x6D, '['}, {0x8F, '\\'}, {0x6E, ']'}, {0x4F, '^'}, {0x51, '_'},
        {0x65, '`'}, {0x6F, '{'}, {0x62, '|'}, {0x70, '}'},
    };
    for (const Pair& p : kPunctuation) lead81[p.second] = p.ascii;
  }

  char Fold(unsigned char first, unsigned char second) const {
    if (first == 0x81) return lead81[second];
    if (first == 0x82) return lead82[second];
    return 0;
  }
};

constexpr FoldTable kFoldTable;

}  // namespace

std::optional<std::string> UnquoteArg(std::string_view arg) {
  // The limit counts the quotes too, so a quoted argument holds at most 1021 bytes between them.
  if (arg.size() > kArgLimit) return std::nullopt;
  if (!arg.empty() && arg.front() == '"') {
    if (arg.size() == 1) return std::string();
    return std::string(arg.substr(1, arg.size() - 2));
  }
  return std::string(arg);
}

void FullSpaceToUnderscore(char* text) {
  size_t out = 0;
  for (size_t in = 0; text[in] != '\0';) {
    const size_t step = CharStep(text, in);
    if (step == 2 && static_cast<unsigned char>(text[in]) == 0x81 && static_cast<unsigned char>(text[in + 1]) == 0x40) {
      text[out++] = '_';
      in += 2;
      continue;
    }
    for (size_t k = 0; k < step; ++k) text[out++] = text[in++];
  }
  // The text may have shrunk: 41 81 40 42 00 becomes 41 5F 42 00, and without this terminator the
  // old tail would still be read.
  text[out] = '\0';
}

void BlankToUnderscore(char* text) {
  // The step is taken after the replacement; '_' is one byte like the character it replaces, so
  // the walk stays on character starts.
  for (size_t i = 0; text[i] != '\0'; i += CharStep(text, i)) {
    if (IsBlank(text[i]) || text[i] == ',') text[i] = '_';
  }
}

void RemoveSpaces(char* text) {
  size_t out = 0;
  for (size_t in = 0; text[in] != '\0';) {
    size_t step = CharStep(text, in);
    if (step == 1 && IsBlank(text[in])) {
      ++in;
      continue;
    }
    for (size_t k = 0; k < step; ++k) text[out++] = text[in++];
  }
  text[out] = '\0';
}

void SanitizeFileName(char* text) {
  static constexpr char kReserved[] = "\\/:;*?\"<>|";
  for (size_t i = 0; text[i] != '\0'; i += CharStep(text, i)) {
    // strchr would also find the terminator of kReserved, but the loop ends before a zero byte
    // gets here.
    if (std::strchr(kReserved, text[i]) != nullptr) text[i] = '_';
  }
}

void FoldFullWidth(char* text) {
  // Only whole characters fold; the result is never longer than the text,
  // which lets it be written over the text as it goes.
  size_t out = 0;
  for (size_t in = 0; text[in] != '\0';) {
    const size_t step = CharStep(text, in);
    // The casts matter where char is signed: byte 0x82 would be negative, match no lead byte and
    // be no valid index.
    const char folded =
        step == 2 ? kFoldTable.Fold(static_cast<unsigned char>(text[in]), static_cast<unsigned char>(text[in + 1])) : 0;
    if (folded != 0) {
      text[out++] = folded;
      in += 2;
      continue;
    }
    for (size_t k = 0; k < step; ++k) text[out++] = text[in++];
  }
  text[out] = '\0';
}

/*
 * Decides from two file stems alone whether a report had its systematic name before, by dropping
 * branch numbers and then allowing one further "_digits" on either side.
 */
#include "report/systematic_name.h"

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// longer is shorter + "_" + digits (a duration suffix).
bool HasDigitSuffix(std::string_view longer, std::string_view shorter) {
  return longer.size() > shorter.size() + 1 && longer.substr(0, shorter.size()) == shorter &&
         longer[shorter.size()] == '_' && AllDigits(longer.substr(shorter.size() + 1));
}

}  // namespace

std::string_view WithoutBranchNumber(std::string_view stem) {
  const size_t us = stem.rfind('_');
  // "_1" stays whole, as nothing would be left of it.
  if (us == std::string_view::npos || us == 0) return stem;
  const std::string_view digits = stem.substr(us + 1);
  // AllDigits refuses an empty text, so digits[0] exists. "_19" goes, "_600" and "_01" stay.
  if (!AllDigits(digits) || digits.size() > 2 || digits[0] == '0') return stem;
  return stem.substr(0, us);
}

bool HadSystematicName(std::string_view inputStem, std::string_view newStem) {
  if (inputStem.empty() || newStem.empty() || inputStem == newStem) return false;
  const std::string_view a = WithoutBranchNumber(inputStem), b = WithoutBranchNumber(newStem);
  return a == b || HasDigitSuffix(a, b) || HasDigitSuffix(b, a);
}

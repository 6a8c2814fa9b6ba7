// Text to value conversion.
#pragma once

#include <string>

#include "absl/strings/string_view.h"

namespace tulvar {

// Converts the text to a T. On success stores the value in *result and
// returns true; on failure returns false and leaves *result untouched.
// result must not be null.
//
// Numbers are read by input-stream extraction in the classic locale: leading
// white space is skipped, whatever follows the number is ignored, and a value
// outside the type's range fails. signed char, unsigned char, short and
// unsigned short are read as int and keep its low 8 or 16 bits. bool accepts
// TRUE, T, YES, Y, 1, ON and FALSE, F, NO, N, 0, OFF in any letter case, and
// otherwise any number (true when it is not 0). std::string always succeeds.
template <typename T> bool try_parse(absl::string_view text, T* result);

// The stream extraction itself (int, unsigned int, long, unsigned long, float, double).
template <typename T> bool try_parseInternal(std::string text, T* result);

// Extraction as int, then narrowing (signed char, unsigned char, short, unsigned short).
template <typename T> bool try_parseInternalNumeric(std::string text, T* result);

extern template bool try_parse<std::string>(absl::string_view, std::string*);
extern template bool try_parse<bool>(absl::string_view, bool*);
extern template bool try_parse<signed char>(absl::string_view, signed char*);
extern template bool try_parse<unsigned char>(absl::string_view, unsigned char*);
extern template bool try_parse<short>(absl::string_view, short*);
extern template bool try_parse<unsigned short>(absl::string_view, unsigned short*);
extern template bool try_parse<int>(absl::string_view, int*);
extern template bool try_parse<unsigned int>(absl::string_view, unsigned int*);
extern template bool try_parse<long>(absl::string_view, long*);
extern template bool try_parse<unsigned long>(absl::string_view, unsigned long*);
extern template bool try_parse<float>(absl::string_view, float*);
extern template bool try_parse<double>(absl::string_view, double*);

} // namespace tulvar

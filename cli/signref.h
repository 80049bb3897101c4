// signref.h - the reference of --align-signs=REF: the loadings that every
// file's components are turned to agree with.
//
// REF is either a JSON this program wrote (its "loadings": three arrays of
// 60 numbers, components 1 to 3 in kept order) or an AT data file, whose
// loadings are those its own run gives, with the solver's signs. A file whose
// first character other than white space is '{' is taken for a JSON, any
// other for an AT data file.
//
// Left out on purpose: JSON from elsewhere beyond what the grammar allows
// (the reader takes any valid JSON object and looks only at "loadings").
#pragma once

#include <string>

#include "analysis.h"

// Reads the reference at path into ref. False with message set (naming
// neither the option nor the path: the caller does) when the file cannot be
// read, is neither a JSON with usable loadings (3 arrays of 60 finite
// numbers) nor an AT data file whose run succeeds with components that vary.
bool read_sign_reference(const std::string& path, Loadings& ref, std::string& message);

namespace detail {
// The "loadings" of the JSON object in text, into ref; false with message set
// when text is not a JSON object or its "loadings" are missing or unusable.
bool reference_from_json(const std::string& text, Loadings& ref, std::string& message);
}  // namespace detail

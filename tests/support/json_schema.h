// json_schema.h - a result JSON checked against the program's schema
// (docs/dezadari-result.schema.json) by python3-jsonschema, for the tests
// that read a JSON the program wrote. Header only; Linux tests only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shell_command.h"

namespace dztest {

// Success when the file at path is a result JSON as the schema describes it
// (and each non-empty scores array has one number per beat); otherwise the
// validator's words, naming the key that is wrong.
inline testing::AssertionResult validate_result_json(const std::string& path) {
    const std::string source = DZ_SOURCE_DIR;
    const std::string command = "python3 " + shell_quoted(source + "/tests/support/validate_result_json.py") + " " +
                                shell_quoted(source + "/docs/dezadari-result.schema.json") + " " +
                                shell_quoted(path) + " 2>&1";
    int status = -1;
    const std::string said = shell(command, &status);
    if (status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "schema check of " << path << " (status " << status << "): " << said;
}

}  // namespace dztest

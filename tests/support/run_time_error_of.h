// tests/support/run_time_error_of.h: the RunTimeError that an action throws, for tests that
// check error numbers and the file an error names.
#pragma once

#include <functional>
#include <string>

// The code of the RunTimeError that `action` throws (its file into `file` when given), 0 when it
// throws none. Other exceptions pass through.
int RunTimeErrorOf(const std::function<void()>& action, std::string* file = nullptr);

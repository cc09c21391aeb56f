/*
 * Runs an action and hands back a RunTimeError it throws as a number.
 */
#include "tests/support/run_time_error_of.h"

#include "platform/run_time_error.h"

int RunTimeErrorOf(const std::function<void()>& action, std::string* file) {
  try {
    action();
  } catch (const RunTimeError& e) {
    if (file) *file = e.File;
    return e.Code;
  }
  return 0;
}

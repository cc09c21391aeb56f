/*
 * Starts a program with fork and execv, its output going to files that Wait reads back once it has
 * ended. With files in place of pipes, the program cannot stall on output nobody reads. Wait can
 * collect a program only once: it sets pid to -1, which also tells the destructor that nothing is
 * left to kill.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& cwd) {
  std::string out_path = capture_dir.File("out"), err_path = capture_dir.File("err");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  fflush(nullptr);
  pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(cwd.c_str()) != 0)
      _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
}

RunningProgram::~RunningProgram() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

bool RunningProgram::Catches(int signal) const {
  std::istringstream status(ReadFileBytes("/proc/" + std::to_string(pid) + "/status"));
  // SigCgt is a hexadecimal mask with signal n at bit n - 1, so SIGINT (2) is tested by shifting
  // right by 1.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

void RunningProgram::Signal(int signal) const { kill(pid, signal); }

ProgramResult RunningProgram::Wait() {
  ProgramResult result;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  pid = -1;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFileBytes(capture_dir.File("out"));
  result.err = ReadFileBytes(capture_dir.File("err"));
  return result;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
  RunningProgram program(argv, cwd);
  return program.Wait();
}

bool WaitForFileLargerThan(const std::string& path, uintmax_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    // On an error file_size returns the largest uintmax_t, which would pass the comparison, so
    // `ec` has to be checked too.
    if (std::filesystem::file_size(path, ec) > size && !ec) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// platform/private_dir.h: a directory of the run's own, for work that must not touch a shared
// work directory (qwkx --list). Made by mkdtemp (mode 0700) under $TMPDIR, else /tmp; it and the
// files in it are removed when the PrivateDir ends, and also when a signal ends qwkx (SIGKILL
// aside). One at a time.
#pragma once

#include <string>

class PrivateDir {
 public:
  PrivateDir();  // throws RunTimeError when the directory cannot be made
  ~PrivateDir();
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  const std::string& Path() const { return path_; }  // ends in "/"

 private:
  std::string path_;
};

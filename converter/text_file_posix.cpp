#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "converter/output_path.h"
#include "converter/text_file.h"

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int WriteTextFile(const std::string& target, const std::string& text, std::string& error) {
  std::string temp = TemporarySibling(target);
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = std::string("cannot create the text file: ") + std::strerror(errno);
    return -1;
  }
  const mode_t mask = umask(0);
  umask(mask);
  // No sync: a text is made again from its PDF at will and whoever asked for
  // it reads it at once; the rename alone keeps a reader from ever seeing half
  // a text. A sync a text held the converters of a batch up behind the syncs of
  // the reports being placed.
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, text);
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    error = std::string("cannot write the text file: ") + std::strerror(errno);
    unlink(temp.c_str());
    return -1;
  }
  return 0;
}

void RemoveTextFile(const std::string& path) { unlink(path.c_str()); }

bool WriteStandardOutput(const std::string& bytes) { return WriteAll(1, bytes); }

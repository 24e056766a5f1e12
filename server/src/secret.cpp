#include "secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace olva {
namespace {

constexpr size_t kMinimumSecretBytes = 32;

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the secret file " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A secret written by hand usually ends with a line break that is not part of it.
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  if (bytes.size() < kMinimumSecretBytes)
    throw std::runtime_error("the secret file " + path + " holds fewer than 32 bytes");
  return bytes;
}

// O_EXCL makes two servers starting at once agree on one secret: the loser reads the winner's.
bool create_secret(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error("cannot create the secret file " + path + ": " + std::strerror(errno));
  }
  // Written as hex text, so that no random byte can pass for the line break a reader strips.
  unsigned char random[kMinimumSecretBytes];
  randombytes_buf(random, sizeof random);
  char hex[2 * kMinimumSecretBytes + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  sodium_memzero(random, sizeof random);
  std::string text = std::string(hex) + "\n";
  sodium_memzero(hex, sizeof hex);
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    throw std::runtime_error("cannot write the secret file " + path);
  }
  return true;
}

}  // namespace

std::vector<uint8_t> load_secret(const std::string& secret_file, const std::string& data_dir) {
  if (!secret_file.empty()) return read_file(secret_file);
  std::string path = data_dir + "/token-secret";
  create_secret(path);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
    throw std::runtime_error("the secret file " + path + " is readable by others; make it mode 0600");
  return read_file(path);
}

}  // namespace olva

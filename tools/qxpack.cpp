// qxpack: makes a product's setup from the setup stub and the product's files, and lists the
// payload of a setup.
//
//   qxpack --stub STUB.exe --out SETUP.exe FILE[=NAME]...
//   qxpack --list SETUP.exe
//
// Errors are one line on stderr and a non-zero exit; a failed pack leaves no output file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pack_error.h"
#include "tools/payload_writer.h"
#include "tools/setup_packer.h"

namespace {
const char kUsage[] = "usage: qxpack --stub STUB.exe --out SETUP.exe FILE[=NAME]... | qxpack --list SETUP.exe";

std::vector<uint8_t> ReadFile(const std::string& path, uint64_t limit) {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  if (error) throw PackError("cannot read '" + path + "': " + error.message());
  // Sized before it is read, so that a huge file is refused without filling the memory.
  if (size > limit) throw PackError("'" + path + "' is too large (" + std::to_string(size) + " bytes)");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) throw PackError("cannot read '" + path + "'");
  return bytes;
}

// Writes bytes under a temporary name beside path and renames it into place, so that path
// is either the whole new file or untouched.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) throw PackError("cannot create '" + temporary + "': " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && fchmod(fd, 0755) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    unlink(temporary.c_str());
    throw PackError("cannot write '" + path + "': " + why);
  }
}

int Pack(const std::string& stubPath, const std::string& outPath, const std::vector<std::string>& arguments) {
  std::vector<uint8_t> stub = ReadFile(stubPath, 0x7FFFFFFF);
  std::vector<PayloadFile> files;
  for (const std::string& argument : arguments) {
    std::string path;
    std::string name = PayloadName(argument, &path);
    files.push_back({name, ReadFile(path, kMaxTotalSize)});
  }
  std::string moduleName = std::filesystem::path(outPath).filename().string();
  std::vector<uint8_t> setup;
  try {
    setup = PackSetup(std::move(stub), files, moduleName);
  } catch (const PackError& error) {
    throw PackError("'" + stubPath + "' -> '" + outPath + "': " + error.what());
  }
  WriteFileAtomically(outPath, setup);
  SetupListing listing = ListSetup(setup);
  std::printf("%s: stub %u bytes, payload %u bytes, %zu files\n", outPath.c_str(), listing.stubSize,
              listing.payloadSize, listing.entries.size());
  return 0;
}

int List(const std::string& path) {
  std::vector<uint8_t> setup = ReadFile(path, UINT32_MAX);
  try {
    std::fputs(FormatListing(ListSetup(setup)).c_str(), stdout);
  } catch (const PackError& error) {
    throw PackError("'" + path + "': " + error.what());
  }
  return 0;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--list") return List(args[1]);
  std::string stub, out;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--stub" || args[i] == "--out") && i + 1 < args.size()) {
      (args[i] == "--stub" ? stub : out) = args[i + 1];
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      throw PackError("unknown option '" + args[i] + "'; " + kUsage);
    } else {
      files.push_back(args[i]);
    }
  }
  if (stub.empty() || out.empty() || files.empty()) throw PackError(std::string("missing arguments; ") + kUsage);
  return Pack(stub, out, files);
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const PackError& error) {
    std::fprintf(stderr, "qxpack: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qxpack: %s\n", error.what());
  }
  return 1;
}

// qxpack: makes a product's setup from the setup stub and the product's files, and lists the
// payload of a setup.
//
//   qxpack --stub STUB.exe --out SETUP.exe [--jobs N] [--method smallest|deflate] FILE[=NAME]...
//   qxpack --list SETUP.exe
//
// Errors are one line on stderr and a non-zero exit; a failed pack leaves no output file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pack_error.h"
#include "tools/pack_output.h"
#include "tools/payload_writer.h"
#include "tools/setup_packer.h"

namespace {
const char kVersion[] = "qxpack 1.2";
const char kUsage[] =
    "usage: qxpack --stub STUB.exe --out SETUP.exe [--jobs N] [--method smallest|deflate] FILE[=NAME]... | qxpack --list SETUP.exe";
const char kHelp[] =
    "usage: qxpack --stub STUB.exe --out SETUP.exe [--jobs N] [--method smallest|deflate] FILE[=NAME]...\n"
    "       qxpack --list SETUP.exe\n"
    "       qxpack --help | --version\n"
    "\n"
    "Makes a setup: the stub with the files packed into its payload, in the order given.\n"
    "The setup finds each file by its payload name (NAME, else the file's own name): UTF-8, at\n"
    "most 13 bytes (12 for the last file), with its ASCII letters stored in lower case and every\n"
    "other byte as given, since the setup compares names ignoring the case of ASCII letters only.\n"
    "A signed stub loses its signature, which cannot hold for the setup: sign the setup after\n"
    "packing.\n"
    "\n"
    "  --stub STUB.exe    the setup program without a payload\n"
    "  --out SETUP.exe    the setup to write; replaced only when the pack succeeds\n"
    "  --jobs N           compress on N threads (default: one per core)\n"
    "  --method smallest  each file as the smallest of stored, Deflate and LZMA (with the x86\n"
    "                     filter for programs tried too); the default\n"
    "  --method deflate   Deflate or stored only, as setups were before LZMA: quicker to pack\n"
    "  --list SETUP.exe   verify a setup's payload and list its files\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Example:\n"
    "  qxpack --stub build/main/windows/setup/setup_stub.exe --out setup.exe \\\n"
    "      qxtarv.exe qxtarvr.exe qxtarvh.exe build/uninstall.exe=brnq.exe\n";

// A file of exactly limit bytes is still accepted.
std::vector<uint8_t> ReadFile(const std::string& path, uint64_t limit) {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  if (error) throw PackError("cannot read '" + path + "': " + error.message());
  // Sized before it is read, so that a huge file is refused without filling the memory.
  if (size > limit) throw PackError("'" + path + "' is too large (" + std::to_string(size) + " bytes)");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed with nothing read, and is reported
  // here.
  if (!in.eof() && in.fail()) throw PackError("cannot read '" + path + "'");
  return bytes;
}

// One line on a terminal, rewritten in place: the file being written, how much of all is
// done and how fast. Shown only once the pack has taken a second, and only on a terminal.
class ProgressLine {
 public:
  ProgressLine() : start_(std::chrono::steady_clock::now()), terminal_(isatty(STDERR_FILENO)) {}
  // Blanks the line with as many spaces as were ever used and returns the cursor to its start, so
  // the next message begins on a clean line. This also happens when an exception leaves the pack,
  // before main prints the error.
  ~ProgressLine() {
    if (shown_) std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  }

  void Show(const std::string& name, uint64_t done, uint64_t total) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // At most about ten updates a second, except that the finished state is let through at once.
    // Waiting for the first second also keeps the divisor of the speed below away from zero.
    if (!terminal_ || seconds < 1 || (seconds < shownAt_ + 0.1 && done < total)) return;
    shownAt_ = seconds;
    char line[128];
    // With 50,000,000 of 200,000,000 bytes done after 2 seconds, this shows 25% and 25.0 MB/s. A
    // total of zero counts as complete.
    int n = std::snprintf(line, sizeof line, "qxpack: %-13s %3d%%  %.1f MB/s", name.c_str(),
                          static_cast<int>(total ? 100 * done / total : 100), done / seconds / 1e6);
    // The width only grows, so a shorter line is padded far enough to cover what a longer one left
    // behind.
    width_ = std::max(width_, static_cast<size_t>(n));
    std::fprintf(stderr, "\r%-*s", static_cast<int>(width_), line);
    std::fflush(stderr);
    shown_ = true;
  }

 private:
  std::chrono::steady_clock::time_point start_;
  bool terminal_;
  bool shown_ = false;
  double shownAt_ = 0;  // seconds after the start
  size_t width_ = 0;
};

int Pack(const std::string& stubPath, const std::string& outPath, const std::vector<std::string>& arguments,
         unsigned jobs, PackMethod method) {
  std::vector<uint8_t> stub = ReadFile(stubPath, 0x7FFFFFFF);
  std::vector<PayloadSource> sources;
  for (const std::string& argument : arguments) {
    std::string path;
    std::string name = PayloadName(argument, &path);
    sources.push_back(FileSource(name, path));
  }
  std::string moduleName = std::filesystem::path(outPath).filename().string();
  PackResult result;
  {
    FileOutput out(outPath);
    ProgressLine progress;
    PackOptions options;
    options.jobs = jobs;
    options.method = method;
    // For tests: chains of small segments out of small files.
    if (const char* segment = std::getenv("QXPACK_LZMA_SEGMENT_SIZE")) options.lzma.segmentSize = std::strtoull(segment, nullptr, 10);
    options.progress = [&](const std::string& name, uint64_t done, uint64_t total) { progress.Show(name, done, total); };
    try {
      result = WriteSetup(std::move(stub), sources, moduleName, out, options);
    } catch (const PackError& error) {
      throw PackError("'" + stubPath + "' -> '" + outPath + "': " + error.what());
    }
    out.Commit();
  }
  if (result.signatureRemoved)
    std::fprintf(stderr, "qxpack: '%s' was signed; the signature was left out, as it cannot hold for the setup: sign '%s' instead\n",
                 stubPath.c_str(), outPath.c_str());
  std::printf("%s: stub %u bytes, payload %llu bytes, %zu files\n", outPath.c_str(), result.stubSize,
              static_cast<unsigned long long>(result.payloadSize), sources.size());
  return 0;
}

int List(const std::string& path) {
  // The limit is higher than the stub's, because a setup holds a stub and a payload that may
  // itself take about 2 GB. ReadFile stays outside the try block, since its errors already name
  // the path.
  std::vector<uint8_t> setup = ReadFile(path, UINT32_MAX);
  try {
    // The whole listing is made before any of it is printed, so a setup that fails verification
    // puts nothing on stdout.
    std::fputs(FormatListing(ListSetup(setup)).c_str(), stdout);
  } catch (const PackError& error) {
    throw PackError("'" + path + "': " + error.what());
  }
  return 0;
}

// Zero is refused here although PackOptions gives it a meaning, one thread per core; that is had
// by leaving the option out.
unsigned Jobs(const std::string& text) {
  char* end = nullptr;
  unsigned long n = std::strtoul(text.c_str(), &end, 10);
  // strtoul stops at the first character that is no digit, so *end catches input such as 4x. It
  // also accepts a minus sign and wraps the value, hence the test for one. A number too large for
  // it comes back as the largest unsigned long and fails the upper bound.
  if (text.empty() || *end || text[0] == '-' || n < 1 || n > 1024)
    throw PackError("--jobs takes a number from 1 to 1024, not '" + text + "'");
  return static_cast<unsigned>(n);
}

PackMethod Method(const std::string& text) {
  if (text == "smallest") return PackMethod::Smallest;
  if (text == "deflate") return PackMethod::Deflate;
  throw PackError("--method takes smallest or deflate, not '" + text + "'");
}

// Help, version and list are recognised only when they make up the whole command line. In any
// other combination they reach the loop below and are refused as unknown options.
int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return std::fputs(kHelp, stdout), 0;
  if (args.size() == 1 && args[0] == "--version") return std::puts(kVersion), 0;
  if (args.size() == 2 && args[0] == "--list") return List(args[1]);
  std::string stub, out;
  unsigned jobs = 0;
  // The command line's default differs from that of PackOptions, which is Deflate.
  PackMethod method = PackMethod::Smallest;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option takes the next argument as its value whatever it looks like, and a repeated option
    // replaces the earlier value. As the last argument, with no value after it, it falls through
    // to the error below.
    if ((args[i] == "--stub" || args[i] == "--out" || args[i] == "--jobs" || args[i] == "--method") &&
        i + 1 < args.size()) {
      if (args[i] == "--jobs")
        jobs = Jobs(args[i + 1]);
      else if (args[i] == "--method")
        method = Method(args[i + 1]);
      else
        (args[i] == "--stub" ? stub : out) = args[i + 1];
      ++i;
    } else if (args[i].rfind("--", 0) == 0) {
      throw PackError("unknown option '" + args[i] + "'; " + kUsage);
    } else {
      // An argument that does not begin with two dashes is a file, so options and files may be
      // mixed in any order.
      files.push_back(args[i]);
    }
  }
  // An empty value, such as --out "", counts as missing too.
  if (stub.empty() || out.empty() || files.empty()) throw PackError(std::string("missing arguments; ") + kUsage);
  return Pack(stub, out, files, jobs, method);
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const PackError& error) {
    std::fprintf(stderr, "qxpack: %s\n", error.what());
  } catch (const std::exception& error) {
    // Catches what the libraries throw, such as std::bad_alloc for a file that does not fit in
    // memory, so that these also end in one line and exit code 1.
    std::fprintf(stderr, "qxpack: %s\n", error.what());
  }
  return 1;
}

/*
 * Builds the command lines for the 7zr.exe archiver and for the binary copy join, runs each one
 * through the tDos runner, and turns what the runner reports into a Result. archive and join each
 * run one command and then call ranCleanly, which reports a runner failure code or a non-zero exit
 * code. After that, the file on disk is checked. archive only checks that the archive exists,
 * while join compares the result's size with the part sizes it added up before the run.
 */
#include "builder/deploy/console_packer.h"

#include <string>

namespace qh::builder::deploy {
namespace {

// Quoting keeps a path that contains a blank as one argument.
text quoted(const text& path) { return u"\"" + path + u"\""; }

// Only an exact match counts, so output that merely contains a code is taken as the tool's own
// output.
bool isFailureCode(const text& output) {
  for (text_view code : {kFailureBatch, kFailureStart, kFailureNoOutput, kFailureRead})
    if (output == code) return true;
  return false;
}

text number(uint64_t n) { return fromUtf8(std::to_string(n)); }

}  // namespace

text ConsolePacker::archiveCommand(const text& archive, const std::vector<text>& files) const {
  text command = quoted(builderFolder_ + u"7zr.exe") + u" a " + quoted(archive);
  for (const text& file : files) command += u"  " + quoted(file);
  return command;
}

text ConsolePacker::joinCommand(const std::vector<text>& parts, const text& result) {
  text command = u"copy /b /y ";
  // For parts a, b and c this gives "a" + "b" + "c", which joins them in that order.
  for (size_t i = 0; i < parts.size(); ++i) command += (i > 0 ? u" + " : u"") + quoted(parts[i]);
  return command + u" " + quoted(result);
}

Result<> ConsolePacker::ranCleanly(const text& output, const text& step) {
  if (isFailureCode(output)) return Error{step + u": " + output + u", " + dos_.lastError()};
  // A non-zero exit leaves the output empty rather than a failure code, so the exit code is
  // checked on its own.
  if (dos_.lastExitCode() != 0) return Error{step + u": the command ended with exit code " + number(dos_.lastExitCode())};
  return {};
}

Result<> ConsolePacker::archive(const text& archive, const std::vector<text>& files) {
  const text step = u"Packing " + archive + u" with " + builderFolder_ + u"7zr.exe";
  const text output = dos_.getSource(archiveCommand(archive, files), /*noRedirect=*/false, /*elivate=*/false);
  if (Result<> ran = ranCleanly(output, step); !ran) return ran;
  if (!dos_.os().fileExists(archive)) return Error{step + u": the archive was not created"};
  return {};
}

Result<> ConsolePacker::join(const std::vector<text>& parts, const text& result) {
  Os& os = dos_.os();
  const text step = u"Joining " + result;
  // The copy command would join what it finds and only say so in its output; a missing part
  // is named here instead.
  uint64_t expected = 0;
  for (const text& part : parts) {
    const std::optional<uint64_t> size = os.fileSize(part);
    if (!size) return Error{step + u": the part " + part + u" does not exist"};
    expected += *size;
  }
  const text output = dos_.getSource(joinCommand(parts, result), /*noRedirect=*/true, /*elivate=*/false);
  if (Result<> ran = ranCleanly(output, step); !ran) return ran;
  const std::optional<uint64_t> size = os.fileSize(result);
  if (!size) return Error{step + u": the file was not created"};
  // For example, parts of 100 and 50 bytes must give a result of exactly 150 bytes.
  if (*size != expected)
    return Error{step + u": it holds " + number(*size) + u" bytes instead of the " + number(expected) + u" of its parts"};
  return {};
}

}  // namespace qh::builder::deploy

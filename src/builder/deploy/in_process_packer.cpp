/*
 * Builds the single-file package without outside tools. archive hands the file list to the 7z
 * writer. join copies the parts in 1 MiB chunks into a temporary file, and renames that file over
 * the result only after every part was written and the stream closed cleanly. Each error names the
 * archive or the result, and for a join also the part that failed.
 */
#include "builder/deploy/in_process_packer.h"

#include <fstream>
#include <system_error>

#include "archive/sevenzip_writer.h"

namespace qh::builder::deploy {
namespace fs = std::filesystem;

namespace {

// The join's copy buffer is one MiB (1 << 20). It is allocated once per join and reused for every
// part.
constexpr size_t kChunk = 1 << 20;

// Appends all of `part` to `out`; an error when it cannot be read.
Result<> appendFile(std::ofstream& out, const fs::path& part, std::vector<char>& buffer) {
  std::ifstream in(part, std::ios::binary);
  if (!in) return Error{u"cannot open the part"};
  // The last read is usually short. It sets failbit and ends the loop, but gcount still holds the
  // bytes it got, so they are written before the loop is left.
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got > 0 && !out.write(buffer.data(), got)) return Error{u"cannot write"};
  }
  // bad() tells a real read error apart from the normal end of file that also ended the loop.
  if (in.bad()) return Error{u"cannot read the part"};
  return {};
}

}  // namespace

Result<> InProcessPacker::archive(const text& archive, const std::vector<text>& files) {
  std::vector<fs::path> paths;
  for (const text& file : files) paths.push_back(os_.nativePath(file));
  sevenzip::AddOptions options;
  // Only the payload's name is listed as stored, so every other file is compressed.
  if (storePayload_) options.storedNames = {u"setup.qhs"};
  options.sourceDateEpoch = sourceDateEpoch_;
  const Result<> added = sevenzip::addToArchive(os_.nativePath(archive), paths, options);
  if (added) return {};
  return Error{u"Packing " + archive + u": " + added.error()};
}

Result<> InProcessPacker::join(const std::vector<text>& parts, const text& result) {
  const fs::path target = os_.nativePath(result);
  fs::path temp = target;
  temp += ".joining";
  std::vector<char> buffer(kChunk);
  std::error_code ec;
  // Every failure removes the temporary file and leaves any earlier result untouched. Passing ec
  // keeps remove from throwing when there is nothing to remove.
  auto failed = [&](const text& why) -> Result<> {
    fs::remove(temp, ec);
    return Error{u"Joining " + result + u": " + why};
  };

  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return failed(u"cannot create " + result + u".joining");
    for (const text& part : parts) {
      if (const Result<> appended = appendFile(out, os_.nativePath(part), buffer); !appended) {
        out.close();
        return failed(appended.error() + u" " + part);
      }
    }
    // Closing flushes the last buffered bytes, so a write error may only show up here.
    out.close();
    if (!out) return failed(u"cannot write " + result + u".joining");
  }
  fs::rename(temp, target, ec);
  if (ec) return failed(u"cannot replace it: " + fromUtf8(ec.message()));
  return {};
}

}  // namespace qh::builder::deploy

/*
 * Implements the stdio-based File that the ZIP reader and writer use, the conversion between file
 * times and the DOS date and time fields of ZIP headers, and per-platform helpers that examine,
 * delete and replace files. On Windows, 64-bit seeks and wide paths go through C runtime and Win32
 * calls; elsewhere, POSIX calls do the same work. File::open chooses the buffering from the mode.
 * setDosTime flushes and then stamps the open handle, so it belongs after the last write. fileCrc
 * streams a whole file through zlib's CRC-32 and does no ZIP parsing.
 */
#include "archive/zip_io.h"
#include "archive/zip_reader.h"
#include "base/native_file.h"

#include <zlib.h>

#include <ctime>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace qh::zip::detail {

bool File::open(const native_path& path, Mode mode) {
  // Any handle that is still open is released first, so a File can be reopened on another path.
  close();
  if (mode == Mode::CreateNew) {
    f_ = createNativeFile(path);
  } else {
    f_ = openNativeFile(path, mode == Mode::Read ? "rb" : "wb");
  }
  // setvbuf must come before the first read or write on the stream, which is why it runs straight
  // after the open. Write mode gets a 1 MiB buffer; Read keeps the C library's default buffering.
  if (f_ && mode == Mode::Write) std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  if (f_ && (mode == Mode::WriteDirect || mode == Mode::CreateNew)) std::setvbuf(f_, nullptr, _IONBF, 0);
  return f_ != nullptr;
}

bool File::read(void* buffer, size_t n, size_t& got) {
  got = std::fread(buffer, 1, n, f_);
  // A short count is still a success when the stream has no error, which is how the end of the
  // file shows up. A failed read returns false whatever it managed to deliver.
  return got == n || !std::ferror(f_);
}

bool File::readExact(void* buffer, size_t n) {
  size_t got = 0;
  return read(buffer, n, got) && got == n;
}

// A zero-length write succeeds without calling fwrite.
bool File::write(const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, f_) == n; }

bool File::seek(uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f_, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool File::seekEnd() {
#ifdef _WIN32
  return _fseeki64(f_, 0, SEEK_END) == 0;
#else
  return fseeko(f_, 0, SEEK_END) == 0;
#endif
}

uint64_t File::tell() {
#ifdef _WIN32
  return static_cast<uint64_t>(_ftelli64(f_));
#else
  return static_cast<uint64_t>(ftello(f_));
#endif
}

bool File::close() {
  if (!f_) return true;
  // f_ is cleared even when fclose fails, so the destructor never closes the stream a second time.
  bool ok = std::fclose(f_) == 0;
  f_ = nullptr;
  return ok;
}

// A date and time as the DOS fields of a ZIP entry, clamped to the range they can hold
// (1980 to 2107; seconds in steps of two).
static void packDos(int64_t year, int month, int day, int hour, int minute, int second, uint16_t& dosDate,
                    uint16_t& dosTime) {
  // Years before 1980 all map to 1980-01-01 at midnight, and years after 2107 to the last second
  // the fields can hold. For 2000-06-15 10:30:59, dosDate is (20<<9)|(6<<5)|15 = 10447, and the
  // seconds field gets 59/2 = 29.
  if (year < 1980) {
    dosDate = (0 << 9) | (1 << 5) | 1;
    dosTime = 0;
    return;
  }
  if (year > 2107) {
    dosDate = uint16_t((127 << 9) | (12 << 5) | 31);
    dosTime = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  dosDate = uint16_t(((year - 1980) << 9) | (month << 5) | day);
  dosTime = uint16_t((hour << 11) | (minute << 5) | (second / 2));
}

void dosFromUtc(int64_t seconds, uint16_t& dosDate, uint16_t& dosTime) {
  // Days to a civil date, proleptic Gregorian (days since 1970-01-01).
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const int64_t rest = seconds - days * 86400;
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  // Time 0 falls in 1970 and so comes out as 1980-01-01 00:00, the lowest value the DOS fields
  // allow.
  packDos(year, int(month), int(day), int(rest / 3600), int((rest / 60) % 60), int(rest % 60), dosDate, dosTime);
}

#ifdef _WIN32

bool statSource(const native_path& path, SourceInfo& info) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  info.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  FILETIME local;
  WORD date = 0, time = 0;
  // The DOS fields hold local time, so the UTC write time is converted first. If either conversion
  // fails, the earliest DOS date is used.
  if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToDosDateTime(&local, &date, &time)) {
    info.dosDate = date;
    info.dosTime = time;
  } else {
    info.dosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the earliest DOS date
    info.dosTime = 0;
  }
  const uint64_t ft = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // Divides the 100-nanosecond FILETIME count into seconds, then subtracts a constant so the
  // result counts from 1970, as SourceInfo::mtime expects.
  info.mtime = int64_t(ft / 10000000ULL) - 11644473600LL;
  info.madeByHost = 0;
  // Only the read-only, hidden, system and archive bits are kept; the directory flag and any other
  // bits are dropped.
  info.externalAttr = data.dwFileAttributes &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  return true;
}

void File::setDosTime(uint16_t dosDate, uint16_t dosTime) {
  FILETIME local, utc;
  // A date that cannot be converted leaves the file's time as it is, without reporting anything.
  if (!f_ || !DosDateTimeToFileTime(dosDate, dosTime, &local) || !LocalFileTimeToFileTime(&local, &utc)) return;
  // The flush must come first: stdio bytes written after SetFileTime would move the modification
  // time again. Only the last-write time is set; creation and access times are left alone.
  std::fflush(f_);
  SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f_))), nullptr, nullptr, &utc);
}

bool removeFile(const native_path& path) { return DeleteFileW(path.c_str()) != 0; }

bool replaceFile(const native_path& from, const native_path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

text displayPath(const native_path& path) { return fromNativePath(path); }

#else

static void dosFromTime(time_t t, uint16_t& dosDate, uint16_t& dosTime) {
  struct tm tm {};
  localtime_r(&t, &tm);
  packDos(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, dosDate, dosTime);
}

bool statSource(const native_path& path, SourceInfo& info) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  info.size = uint64_t(st.st_size);
  dosFromTime(st.st_mtime, info.dosDate, info.dosTime);
  info.mtime = int64_t(st.st_mtime);
  // Unix hosts: the mode in the high half, the DOS read-only flag in the low byte (as Info-ZIP).
  info.madeByHost = 3;
  // For example, mode 0100644 gives 0100644<<16 with the low bit clear, while 0100444, where the
  // owner cannot write, adds 0x01.
  info.externalAttr = (uint32_t(st.st_mode) << 16) | ((st.st_mode & S_IWUSR) ? 0 : 0x01);
  return true;
}

void File::setDosTime(uint16_t dosDate, uint16_t dosTime) {
  if (!f_) return;
  struct tm tm {};
  // The DOS year counts from 1980 and tm_year from 1900, so the year field plus 80 gives tm_year.
  // tm_isdst = -1 below lets mktime decide whether daylight saving applies.
  tm.tm_year = ((dosDate >> 9) & 0x7F) + 80;
  tm.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
  tm.tm_mday = dosDate & 0x1F;
  tm.tm_hour = (dosTime >> 11) & 0x1F;
  tm.tm_min = (dosTime >> 5) & 0x3F;
  tm.tm_sec = (dosTime & 0x1F) * 2;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == time_t(-1)) return;
  std::fflush(f_);
  struct timespec times[2];
  // UTIME_OMIT keeps the access time; only the modification time is replaced.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  futimens(fileno(f_), times);
}

bool removeFile(const native_path& path) { return ::unlink(path.c_str()) == 0; }

bool replaceFile(const native_path& from, const native_path& to) {
  // rename replaces an existing target, in one step when both paths are on the same file system.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

text displayPath(const native_path& path) { return fromNativePath(path); }

#endif

}  // namespace qh::zip::detail

namespace qh::zip {

bool fileCrc(const native_path& file, uint64_t& size, uint32_t& crc) {
  detail::File f;
  if (!f.open(file, detail::File::Mode::Read)) return false;
  std::string buffer(size_t(1) << 16, '\0');
  // Reads 64 KiB at a time and stops after the first short read. An empty file therefore gives
  // size 0 and zlib's initial CRC. A file of exactly 64 KiB takes one extra read that returns 0
  // bytes, and that read leaves the sum unchanged.
  uLong sum = crc32(0L, Z_NULL, 0);
  size = 0;
  size_t got = 0;
  do {
    if (!f.read(buffer.data(), buffer.size(), got)) return false;
    sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer.data()), uInt(got));
    size += got;
  } while (got == buffer.size());
  crc = uint32_t(sum);
  return true;
}

}  // namespace qh::zip

#include "shared/text_handler.h"

namespace qh {
namespace {

// Each folder below has sources tried in order: the first whose value is at least a given
// number of characters long wins, a shorter value counts as missing, and the last source is taken
// whatever its length. Written as `!found(value = first, limit) && !found(value = second, limit)`
// followed by `value = last`: a later source is asked only when the ones before it failed.
bool found(const text& value, size_t limit) { return value.size() >= limit; }

// The user's profile folder: the text before the third "\" of the Desktop folder.
text profileFromDesktop(Os& os) { return textsep2(os.shellFolder(csidl::Desktop), 0, 3, u"\\"); }

text withoutLastField(const text& path) { return textsep2(path, 0, CountStr(path, u"\\"), u"\\"); }

// A folder that stands in front of a fixed tail: it counts as missing when it cannot even be a
// drive root, so the tail alone is never taken for a folder.
text orIfMissing(const text& head, const char16_t* fallback) { return head.size() >= 3 ? head : text(fallback); }

}  // namespace

text TextHandler::GetWinFolder(text_view folder) {
  Os& os = os_;
  auto env = [&os](const char16_t* name) { return os.getEnv(name).value_or(text()); };
  auto shell = [&os](int id) { return os.shellFolder(id); };
  auto reg = [&os](RegRoot root, const char16_t* key, const char16_t* name) {
    return os.regReadString(root, key, name).value_or(text());
  };
  const text key = asciiLower(folder);
  text value = u"c:\\";

  if (key == u"windows") {
    if (!found(value = shell(csidl::Windows), 10) && !found(value = env(u"windir"), 10)) value = u"c:\\windows\\";
  } else if (key == u"system32") {
    if (!found(value = shell(csidl::System), 11) && !found(value = env(u"windir") + u"\\system32\\", 11))
      value = u"c:\\windows\\system32\\";
  } else if (key == u"programfiles") {
    if (!found(value = shell(csidl::ProgramFiles), 11) &&
        !found(value = reg(RegRoot::LocalMachine, u"Software\\Microsoft\\Windows\\CurrentVersion",
                           u"ProgramFilesDir"),
               11))
      value = os.dirExists(u"c:\\program files (x86)") ? u"c:\\program files (x86)\\" : u"c:\\program files\\";
  } else if (key == u"temp") {
    if (!found(value = env(u"temp") + u"\\", 11) && !found(value = os.tempPath(), 11))
      value = profileFromDesktop(os) + u"\\AppData\\Local\\Temp\\";
  } else if (key == u"profile") {
    if (!found(value = env(u"userprofile"), 11)) value = profileFromDesktop(os);
  } else if (key == u"appdata") {
    if (!found(value = env(u"appdata"), 11)) value = shell(csidl::AppData);
  } else if (key == u"favorites") {
    if (!found(value = shell(csidl::Favorites), 11))
      value = reg(RegRoot::CurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                  u"Favorites");
  } else if (key == u"alldesktop") {
    if (!found(value = shell(csidl::CommonDesktop), 11))
      value = orIfMissing(env(u"HOMEDRIVE") + env(u"HOMEPATH"), u"c:\\users\\public") + u"\\desktop\\";
  } else if (key == u"allprofile") {
    if (!found(value = env(u"public"), 11)) value = withoutLastField(shell(csidl::CommonDesktop)) + u"\\";
  } else if (key == u"allprograms") {
    if (!found(value = shell(csidl::CommonPrograms), 11))
      value = orIfMissing(env(u"HOMEDRIVE") + env(u"HOMEPATH"), u"c:\\documents and settings\\all users") +
              u"\\start menu\\programs";
  } else if (key == u"allstartup") {
    // Without a shell answer, build the all-users Startup folder from ProgramData, so that
    // shortcuts still go where Windows starts them.
    if (!found(value = shell(csidl::CommonStartup), 11))
      value = orIfMissing(env(u"ProgramData"), u"c:\\programdata") +
              u"\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
  }

  value = asciiLower(value);
  if (value.empty() || value.back() != u'\\') value += u'\\';
  return value;
}

void TextHandler::setFileAssoc(const text& ext, const text& path) {
  const text type = ext + u"file";
  auto write = [this](const text& key, const text& value) {
    if (Result<> written = os_.regWriteString(RegRoot::ClassesRoot, key, text(), value); !written)
      throw Failure(u"a file type could not be registered",
                    u"cannot write HKEY_CLASSES_ROOT\\" + key + u": " + written.error());
  };
  write(u"." + ext, type);
  write(type, type);
  // The document's name is quoted, so a name with blanks reaches the program as one argument.
  write(type + u"\\shell\\open\\command", path + u" \"%1\"");
}

void TextHandler::pause(int seconds) {
  const uint32_t total = uint32_t(seconds > 0 ? seconds : 0) * 1000;
  const uint32_t start = os_.tickCount();
  // The elapsed time is kept in 16 bits of milliseconds, as the callers only ever wait for
  // a second or so at a time.
  uint16_t elapsed = 0;
  while (elapsed < total) {
    if (!os_.waitForInput(total - elapsed)) return;  // the time-out expired
    os_.processMessages();
    elapsed = uint16_t(os_.tickCount() - start);
  }
}

}  // namespace qh

#include "shared/text_handler.h"

#include <functional>
#include <initializer_list>

namespace qh {
namespace {

// The first source whose value is at least `limit` characters long wins; a shorter value counts
// as missing. The last source is taken whatever its length.
text firstLongEnough(size_t limit, std::initializer_list<std::function<text()>> sources) {
  text value;
  for (const auto& source : sources) {
    value = source();
    if (value.size() >= limit) return value;
  }
  return value;
}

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
  const text key = asciiLower(folder);
  text value = u"c:\\";

  if (key == u"windows") {
    value = firstLongEnough(10, {[&] { return shell(csidl::Windows); }, [&] { return env(u"windir"); },
                                 [] { return text(u"c:\\windows\\"); }});
  } else if (key == u"system32") {
    value = firstLongEnough(11, {[&] { return shell(csidl::System); },
                                 [&] { return env(u"windir") + u"\\system32\\"; },
                                 [] { return text(u"c:\\windows\\system32\\"); }});
  } else if (key == u"programfiles") {
    value = firstLongEnough(
        11, {[&] { return shell(csidl::ProgramFiles); },
             [&] {
               return os.regReadString(RegRoot::LocalMachine, u"Software\\Microsoft\\Windows\\CurrentVersion",
                                       u"ProgramFilesDir")
                   .value_or(text());
             },
             [&] {
               return text(os.dirExists(u"c:\\program files (x86)") ? u"c:\\program files (x86)\\"
                                                                   : u"c:\\program files\\");
             }});
  } else if (key == u"temp") {
    value = firstLongEnough(11, {[&] { return env(u"temp") + u"\\"; }, [&] { return os.tempPath(); },
                                 [&] { return profileFromDesktop(os) + u"\\AppData\\Local\\Temp\\"; }});
  } else if (key == u"profile") {
    value = firstLongEnough(11, {[&] { return env(u"userprofile"); }, [&] { return profileFromDesktop(os); }});
  } else if (key == u"appdata") {
    value = firstLongEnough(11, {[&] { return env(u"appdata"); }, [&] { return shell(csidl::AppData); }});
  } else if (key == u"favorites") {
    value = firstLongEnough(
        11, {[&] { return shell(csidl::Favorites); },
             [&] {
               return os.regReadString(RegRoot::CurrentUser,
                                       u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                       u"Favorites")
                   .value_or(text());
             }});
  } else if (key == u"alldesktop") {
    value = firstLongEnough(11, {[&] { return shell(csidl::CommonDesktop); }, [&] {
                                   return orIfMissing(env(u"HOMEDRIVE") + env(u"HOMEPATH"), u"c:\\users\\public") +
                                          u"\\desktop\\";
                                 }});
  } else if (key == u"allprofile") {
    value = firstLongEnough(11, {[&] { return env(u"public"); },
                                 [&] { return withoutLastField(shell(csidl::CommonDesktop)) + u"\\"; }});
  } else if (key == u"allprograms") {
    value = firstLongEnough(11, {[&] { return shell(csidl::CommonPrograms); }, [&] {
                                   return orIfMissing(env(u"HOMEDRIVE") + env(u"HOMEPATH"),
                                                      u"c:\\documents and settings\\all users") +
                                          u"\\start menu\\programs";
                                 }});
  } else if (key == u"allstartup") {
    // Without a shell answer, build the all-users Startup folder from ProgramData, so that
    // shortcuts still go where Windows starts them.
    value = firstLongEnough(
        11, {[&] { return shell(csidl::CommonStartup); },
             [&] {
               return orIfMissing(env(u"ProgramData"), u"c:\\programdata") +
                      u"\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
             }});
  }

  value = asciiLower(value);
  if (value.empty() || value.back() != u'\\') value += u'\\';
  return value;
}

void TextHandler::setFileAssoc(const text& ext, const text& path) {
  const text type = ext + u"file";
  auto write = [this](const text& key, const text& value) {
    if (!os_.regWriteString(RegRoot::ClassesRoot, key, text(), value))
      throw RegistryError("cannot write HKEY_CLASSES_ROOT\\" + toUtf8(key) + ": " + toUtf8(os_.lastError()));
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

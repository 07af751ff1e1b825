#include "installer/setup_switches.h"

#include <algorithm>
#include <string>

namespace qh::installer {

const char16_t kSwitchesUsage[] =
    u"Usage: setup.exe [/S | /PASSIVE] [/LOG | /LOG=FILE] [/ALLUSERS | /CURRENTUSER] [/TYPE=full|minimal|custom] "
    u"[/GROUPS=NAME,...] [/ALLOWDOWNGRADE] [/D=FOLDER]";

const HelpRow kSwitchesHelp[] = {
    {u"/S", u"Silent: no window; messages and answers go to the log."},
    {u"/PASSIVE", u"As /S, with a window that shows the progress and closes by itself."},
    {u"/LOG", u"A log in the temporary folder: setup-YYYYMMDD-HHMMSS.log."},
    {u"/LOG=FILE", u"The log in FILE."},
    {u"/ALLUSERS", u"Install for all users (asks for administrator rights)."},
    {u"/CURRENTUSER", u"Install for the current user only."},
    {u"/TYPE=", u"full, minimal or custom."},
    {u"/GROUPS=", u"The optional groups of a custom installation, by name."},
    {u"/ALLOWDOWNGRADE", u"Install even over a newer version of the program."},
    {u"/D=FOLDER", u"The installation folder: the rest of the command line."},
    {u"/?", u"This text (on standard output with /S)."},
    {u"", u""},
    {u"Exit codes:", u""},
    {u"0", u"Done."},
    {u"1", u"Cancelled by the user."},
    {u"2", u"Start-up failure: missing files, a bad switch or folder, a scope switch the setup does not allow, "
           u"a 64-bit program on 32-bit Windows."},
    {u"3", u"The run failed, and its changes were undone."},
    {u"4", u"Done, with warnings (in the log)."},
    {u"5", u"A newer version is installed: nothing changed (see /ALLOWDOWNGRADE)."},
};
const size_t kSwitchesHelpRows = sizeof(kSwitchesHelp) / sizeof(kSwitchesHelp[0]);

text switchesHelpText() {
  size_t width = 0;
  for (const HelpRow& row : kSwitchesHelp) width = std::max(width, std::char_traits<char16_t>::length(row.left));
  text all = text(kSwitchesUsage) + u"\r\n\r\n";
  for (const HelpRow& row : kSwitchesHelp) {
    text line = row.left;
    if (*row.right) line += text(width + 2 - line.size(), u' ') + row.right;
    all += line + u"\r\n";
  }
  return all;
}

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The text without one pair of enclosing quotes.
text unquoted(text value) {
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') return value.substr(1, value.size() - 2);
  return value;
}

bool hasPrefixNoCase(text_view s, text_view prefix) {
  return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// Reads one token at `pos` (a quoted run keeps its blanks: "/GROUPS=Sample notes" and
// /GROUPS="Sample notes" are the same); moves `pos` behind it.
text nextToken(text_view line, size_t& pos) {
  text token;
  bool quoted = false;
  for (; pos < line.size(); ++pos) {
    const char16_t c = line[pos];
    if (c == u'"') quoted = !quoted;  // quotes group, and are no part of the value
    else if (isBlank(c) && !quoted) break;
    else token += c;
  }
  return token;
}

// Applies /S, /PASSIVE, /LOG or /LOG=FILE; false when `token` is none of them.
bool takeLogOrSilent(const text& token, Switches& s) {
  if (equalsNoCase(token, u"/S")) return s.silent = true;
  // The same answers as /S, so it is /S in everything but the window.
  if (equalsNoCase(token, u"/PASSIVE")) return s.silent = s.passive = true;
  if (equalsNoCase(token, u"/LOG")) return s.log = true;
  if (hasPrefixNoCase(token, u"/LOG=")) {
    s.log = true;
    s.logFile = unquoted(token.substr(5));
    if (s.logFile.empty() && s.error.empty()) s.error = u"/LOG= needs a file name.";
    return true;
  }
  return false;
}

std::vector<text> splitGroups(const text& list) {
  std::vector<text> names;
  text name;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == u',') {
      while (!name.empty() && isBlank(name.back())) name.pop_back();
      size_t lead = 0;
      while (lead < name.size() && isBlank(name[lead])) ++lead;
      if (lead < name.size()) names.push_back(name.substr(lead));
      name.clear();
    } else {
      name += list[i];
    }
  }
  return names;
}

}  // namespace

Switches parseSwitches(text_view line) {
  Switches s;
  size_t pos = 0;
  // Every switch is read even after a refused one, so that /LOG=FILE still says where the
  // refusal is to be logged; the first refusal is the one reported.
  auto refuse = [&s](text message) {
    if (s.error.empty()) s.error = std::move(message);
  };
  for (;;) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    if (pos >= line.size()) break;
    const size_t start = pos;
    const text token = nextToken(line, pos);

    if (hasPrefixNoCase(token, u"/D=")) {
      // The rest of the line, blanks and all; a folder in quotes loses them.
      text rest(line.substr(start + 3));
      while (!rest.empty() && isBlank(rest.back())) rest.pop_back();
      if (line[start] == u'"') {
        // The whole argument in quotes, as programs quote one that holds blanks (the
        // self-extractor passing its own arguments on does too): "/D=C:\My Apps".
        rest = text(line.substr(start + 4));
        while (!rest.empty() && isBlank(rest.back())) rest.pop_back();
        if (!rest.empty() && rest.back() == u'"') rest.pop_back();
      }
      s.folder = unquoted(rest);
      if (s.folder->empty()) refuse(u"/D= needs a folder.");
      break;
    }
    if (hasPrefixNoCase(token, u"/uninstall")) {
      // One argument, blanks and all, so that a folder with a run of blanks comes back whole.
      text rest(line.substr(start));
      for (;;) {
        while (!rest.empty() && isBlank(rest.back())) rest.pop_back();
        const size_t blank = rest.find_last_of(u" \t");
        // Switches a deployment tool appended behind the folder.
        if (blank == text::npos || !takeLogOrSilent(rest.substr(blank + 1), s)) break;
        rest.erase(blank);
      }
      s.wizardArgs.clear();
      s.wizardArgs.push_back(rest);
      break;
    }
    if (takeLogOrSilent(token, s)) continue;
    if (equalsNoCase(token, u"/ELEVATED")) {
      s.elevatedCopy = true;
    } else if (equalsNoCase(token, u"/ALLUSERS") || equalsNoCase(token, u"/CURRENTUSER")) {
      const ScopeSwitch scope = equalsNoCase(token, u"/ALLUSERS") ? ScopeSwitch::AllUsers : ScopeSwitch::CurrentUser;
      if (s.scope != ScopeSwitch::Unset && s.scope != scope) refuse(u"/ALLUSERS and /CURRENTUSER exclude each other.");
      s.scope = scope;
    } else if (token == u"/?") {
      s.help = true;
    } else if (equalsNoCase(token, u"/ALLOWDOWNGRADE")) {
      s.allowDowngrade = true;
    } else if (hasPrefixNoCase(token, u"/TYPE=")) {
      const text value = asciiLower(unquoted(token.substr(6)));
      if (value == u"full") s.type = TypeSwitch::Full;
      else if (value == u"minimal") s.type = TypeSwitch::Minimal;
      else if (value == u"custom") s.type = TypeSwitch::Custom;
      else refuse(u"/TYPE= takes full, minimal or custom, not \"" + unquoted(token.substr(6)) + u"\".");
    } else if (hasPrefixNoCase(token, u"/GROUPS=")) {
      s.groups = splitGroups(unquoted(token.substr(8)));
      if (s.groups.empty()) refuse(u"/GROUPS= needs at least one group name.");
    } else {
      refuse(u"Unknown switch: " + token);
    }
  }
  if (s.error.empty() && !s.groups.empty()) {
    // Groups are chosen only in a custom installation; naming them asks for one.
    if (s.type == TypeSwitch::Unset) s.type = TypeSwitch::Custom;
    else if (s.type != TypeSwitch::Custom) s.error = u"/GROUPS= goes with /TYPE=custom only.";
  }
  if (s.error.empty() && !s.wizardArgs.empty() && (s.folder || s.type != TypeSwitch::Unset || s.allowDowngrade))
    s.error = u"/D=, /TYPE=, /GROUPS= and /ALLOWDOWNGRADE are for installing, not for removing.";
  return s;
}

}  // namespace qh::installer

/*
 * Defines each ForwardingOs member out of line as one call of the same-named function on machine_,
 * with the arguments untouched and the result handed back as the machine gives it. The wrapper
 * adds no state and no checks. A class derived from it therefore changes behaviour only through
 * the functions it overrides, and any call it does not override behaves exactly as on the machine.
 * machine_ is a reference, not an owner, so the machine must outlive the wrapper.
 */
#include "platform/os.h"

// One copy of the forwarders (and of the table of the wrapper's functions), in this file, rather
// than one in every file that makes a wrapper.
namespace qh {

bool ForwardingOs::fileExists(const text& path) { return machine_.fileExists(path); }
bool ForwardingOs::dirExists(const text& path) { return machine_.dirExists(path); }
Result<> ForwardingOs::createDir(const text& path) { return machine_.createDir(path); }
Result<> ForwardingOs::removeDir(const text& path) { return machine_.removeDir(path); }
Result<> ForwardingOs::deleteFile(const text& path) { return machine_.deleteFile(path); }
// failIfExists goes through unchanged; whether an existing target fails the copy is the machine's
// decision.
Result<> ForwardingOs::copyFile(const text& from, const text& to, bool failIfExists) {
  return machine_.copyFile(from, to, failIfExists);
}
Result<> ForwardingOs::moveFile(const text& from, const text& to) { return machine_.moveFile(from, to); }
Result<std::string> ForwardingOs::readFile(const text& path) { return machine_.readFile(path); }
Result<> ForwardingOs::writeFile(const text& path, std::string_view bytes) { return machine_.writeFile(path, bytes); }
std::optional<uint64_t> ForwardingOs::fileSize(const text& path) { return machine_.fileSize(path); }
std::optional<uint32_t> ForwardingOs::getAttributes(const text& path) { return machine_.getAttributes(path); }
Result<> ForwardingOs::setAttributes(const text& path, uint32_t attributes) {
  return machine_.setAttributes(path, attributes);
}
// The mask reaches the machine unmatched, so the listing and its wildcard rules are the machine's.
std::vector<DirEntry> ForwardingOs::listDir(const text& folder, const text& mask) {
  return machine_.listDir(folder, mask);
}
std::vector<Drive> ForwardingOs::drives() { return machine_.drives(); }
Result<> ForwardingOs::recycle(const text& path) { return machine_.recycle(path); }
std::optional<uint64_t> ForwardingOs::freeSpace(const text& path) { return machine_.freeSpace(path); }
std::vector<text> ForwardingOs::programsUsing(const text& path) { return machine_.programsUsing(path); }
Result<> ForwardingOs::createLink(const Link& link) { return machine_.createLink(link); }
// A wrapper that redirects paths but does not override this hands out the machine's native path.
// The C++ library and archive code then open that path directly, bypassing the wrapper's other
// file functions.
native_path ForwardingOs::nativePath(const text& path) { return machine_.nativePath(path); }
text ForwardingOs::exeFolder() { return machine_.exeFolder(); }
bool ForwardingOs::regKeyExists(RegRoot root, const text& key) { return machine_.regKeyExists(root, key); }
Result<> ForwardingOs::regCreateKey(RegRoot root, const text& key) { return machine_.regCreateKey(root, key); }
std::optional<text> ForwardingOs::regReadString(RegRoot root, const text& key, const text& name) {
  return machine_.regReadString(root, key, name);
}
std::optional<uint32_t> ForwardingOs::regReadDword(RegRoot root, const text& key, const text& name) {
  return machine_.regReadDword(root, key, name);
}
Result<> ForwardingOs::regWriteString(RegRoot root, const text& key, const text& name, const text& value) {
  return machine_.regWriteString(root, key, name, value);
}
Result<> ForwardingOs::regWriteExpandString(RegRoot root, const text& key, const text& name, const text& value) {
  return machine_.regWriteExpandString(root, key, name, value);
}
Result<> ForwardingOs::regWriteDword(RegRoot root, const text& key, const text& name, uint32_t value) {
  return machine_.regWriteDword(root, key, name, value);
}
Result<> ForwardingOs::regWriteBinary(RegRoot root, const text& key, const text& name, const std::string& value) {
  return machine_.regWriteBinary(root, key, name, value);
}
Result<> ForwardingOs::regDeleteValue(RegRoot root, const text& key, const text& name) {
  return machine_.regDeleteValue(root, key, name);
}
Result<> ForwardingOs::regDeleteKeyTree(RegRoot root, const text& key) { return machine_.regDeleteKeyTree(root, key); }
std::vector<text> ForwardingOs::regSubKeys(RegRoot root, const text& key) { return machine_.regSubKeys(root, key); }
// A failure for a key that still holds something comes back unchanged. A climb towards the root
// therefore stops at the same key through a wrapper as on the machine.
Result<> ForwardingOs::regDeleteEmptyKey(RegRoot root, const text& key) {
  return machine_.regDeleteEmptyKey(root, key);
}
text ForwardingOs::shellFolder(int csidl) { return machine_.shellFolder(csidl); }
std::optional<text> ForwardingOs::getEnv(const text& name) { return machine_.getEnv(name); }
Result<> ForwardingOs::setEnv(const text& name, const std::optional<text>& value) {
  return machine_.setEnv(name, value);
}
text ForwardingOs::tempPath() { return machine_.tempPath(); }
// The request reaches the machine as it is. With whileWaiting unset, the machine falls back on its
// own processMessages(), not on an override in the wrapper.
Result<uint32_t> ForwardingOs::shellExecute(const ShellRequest& request) { return machine_.shellExecute(request); }
Result<uint32_t> ForwardingOs::startProcess(const text& commandLine, const text& directory, bool wait) {
  return machine_.startProcess(commandLine, directory, wait);
}
void ForwardingOs::notifyAssociationsChanged() { machine_.notifyAssociationsChanged(); }
bool ForwardingOs::restoreWindow(const text& title) { return machine_.restoreWindow(title); }
// This forwarder reads only machine_, so calling it from a worker thread adds nothing beyond what
// the machine's httpGet allows.
HttpResponse ForwardingOs::httpGet(const HttpRequest& request) { return machine_.httpGet(request); }
ProcessKind ForwardingOs::processKind() { return machine_.processKind(); }
bool ForwardingOs::elevated() { return machine_.elevated(); }
bool ForwardingOs::administrator() { return machine_.administrator(); }
uint32_t ForwardingOs::tickCount() { return machine_.tickCount(); }
bool ForwardingOs::waitForInput(uint32_t ms) { return machine_.waitForInput(ms); }
// An override of this in a wrapper sees only the calls made through the wrapper. The machine's own
// fallbacks, such as the one in shellExecute above, call the machine's version.
void ForwardingOs::processMessages() { machine_.processMessages(); }

}  // namespace qh

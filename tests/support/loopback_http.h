// A tiny HTTP server on 127.0.0.1 for the tests of the web request helper and its callers. It
// answers each request with the next scripted reply (404 once the script is used up), records
// the request lines it received, and can stay silent to stand in for a server that accepts and
// never answers, or trickle its answer a byte at a time. Plain sockets, so it runs natively and
// under Wine alike.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qh::test {

struct HttpReply {
  std::string raw;      // the bytes sent back, after which the connection closes
  bool silent = false;  // read the request, then say nothing and hold the connection open
  int trickleMs = 0;    // when set, `raw` goes out one byte every so many milliseconds

  static HttpReply ok(const std::string& body);
  static HttpReply status(int code);
  static HttpReply redirect(const std::string& location);
  static HttpReply silence();
  // Never quiet for long, never done: the status line and headers a byte at a time (no blank
  // line ever ends them), or complete headers and then the body a byte at a time.
  static HttpReply trickleHeaders(int intervalMs);
  static HttpReply trickleBody(int intervalMs);
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // "http://127.0.0.1:PORT" (no trailing "/") and "127.0.0.1:PORT".
  std::string base() const;
  std::string hostPort() const;
  uint16_t port() const { return port_; }

  void script(std::vector<HttpReply> replies);
  // The request targets received so far ("/path?query"), exactly as they came in.
  std::vector<std::string> targets();

 private:
  void serve();
  void answer(intptr_t client);

  intptr_t listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<HttpReply> replies_;
  std::vector<std::string> targets_;
  std::vector<intptr_t> held_;  // silent connections, closed when the server stops
  std::vector<std::thread> tricklers_;  // one per trickling connection, ended when the server stops
  std::thread thread_;
};

}  // namespace qh::test

/*
 * Runs a small HTTP server on a kernel-chosen loopback port. The constructor binds and starts
 * serve() on its own thread, which polls the listener every 50 ms and hands each accepted
 * connection to answer(). answer() reads up to the blank line that ends the headers, records the
 * request target and pops the next scripted reply under mutex_, falling back to a 404. A silent
 * reply parks the socket in held_, a trickled one goes to a thread of its own, and any other reply
 * is sent whole and the socket closed.
 */
#include "support/loopback_http.h"

#include <chrono>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qh::test {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr int kSendFlags = 0;
void closeSocket(intptr_t s) { closesocket(Socket(s)); }
// Winsock needs WSAStartup before any socket call; the constructor keeps one static instance, so
// this runs once per process.
struct WinsockUp {
  WinsockUp() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
};
#else
using Socket = int;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a client that hung up is an error to see, not a signal
void closeSocket(intptr_t s) { close(int(s)); }
struct WinsockUp {};
#endif

// Waits up to `ms` for `s` to become readable.
bool readable(intptr_t s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Socket(s), &set);
  // Splits milliseconds into seconds and microseconds, e.g. 5000 gives {5, 0} and 50 gives {0,
  // 50000}.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return select(int(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

}  // namespace

HttpReply HttpReply::ok(const std::string& body) {
  return {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body};
}

HttpReply HttpReply::status(int code) {
  const std::string body = "error " + std::to_string(code);
  return {"HTTP/1.1 " + std::to_string(code) + " Scripted\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body};
}

HttpReply HttpReply::redirect(const std::string& location) {
  return {"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
}

HttpReply HttpReply::silence() { return {"", true}; }

// Long enough to outlast any deadline a test sets, at the intervals tests use.
HttpReply HttpReply::trickleHeaders(int intervalMs) {
  return {"HTTP/1.1 200 OK\r\nX-Padding: " + std::string(4000, 'a'), false, intervalMs};
}

HttpReply HttpReply::trickleBody(int intervalMs) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + std::string(4000, 'b'), false,
          intervalMs};
}

LoopbackHttpServer::LoopbackHttpServer() {
  static WinsockUp winsock;
  (void)winsock;
  Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname then reads the chosen one back into
  // address.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(s, 16) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closeSocket(intptr_t(s));
    throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
  }
  listener_ = intptr_t(s);
  port_ = ntohs(address.sin_port);
  // Started last, so serve() only ever sees a listening socket that is already set up.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Set before the joins: serve() notices within one 50 ms poll and tricklers within one 10 ms
  // sleep, so the joins return promptly.
  stop_ = true;
  thread_.join();
  // held_ and tricklers_ are only changed on the serve thread, so once thread_ is joined they can
  // be read here without the mutex.
  for (std::thread& t : tricklers_) t.join();
  for (intptr_t s : held_) closeSocket(s);
  closeSocket(listener_);
}

std::string LoopbackHttpServer::hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
std::string LoopbackHttpServer::base() const { return "http://" + hostPort(); }

void LoopbackHttpServer::script(std::vector<HttpReply> replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_.assign(replies.begin(), replies.end());
}

std::vector<std::string> LoopbackHttpServer::targets() {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

void LoopbackHttpServer::serve() {
  while (!stop_) {
    if (!readable(listener_, 50)) continue;
    const Socket client = accept(Socket(listener_), nullptr, nullptr);
    if (intptr_t(client) < 0) continue;
    answer(intptr_t(client));
  }
}

void LoopbackHttpServer::answer(intptr_t client) {
  std::string request;
  char buffer[4096];
  // Stops at the end of the headers, after 5 s without data, or when the client closes or fails.
  while (request.find("\r\n\r\n") == std::string::npos && readable(client, 5000)) {
    const int n = int(recv(Socket(client), buffer, sizeof(buffer), 0));
    if (n <= 0) break;
    request.append(buffer, size_t(n));
  }
  // "GET /target HTTP/1.1": the target is everything between the first two blanks.
  const size_t from = request.find(' ');
  const size_t to = from == std::string::npos ? from : request.find(' ', from + 1);
  HttpReply reply = HttpReply::status(404);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A request without two blanks records no target but still uses up a scripted reply.
    if (to != std::string::npos) targets_.push_back(request.substr(from + 1, to - from - 1));
    if (!replies_.empty()) {
      reply = replies_.front();
      replies_.pop_front();
    }
  }
  if (reply.silent) {
    // Left open until the destructor closes it, so the client sees a connection that never
    // answers.
    held_.push_back(client);
    return;
  }
  if (reply.trickleMs > 0) {
    // On a thread of its own, so the server keeps answering other connections meanwhile.
    tricklers_.emplace_back([this, client, reply] {
      for (size_t i = 0; i < reply.raw.size() && !stop_; ++i) {
        if (send(Socket(client), reply.raw.data() + i, 1, kSendFlags) != 1) break;  // the client hung up
        for (int waited = 0; waited < reply.trickleMs && !stop_; waited += 10)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      closeSocket(client);
    });
    return;
  }
  size_t sent = 0;
  while (sent < reply.raw.size()) {
    // send may take only part of the buffer, so the loop resends from the first unsent byte.
    const int n = int(send(Socket(client), reply.raw.data() + sent, int(reply.raw.size() - sent), kSendFlags));
    if (n <= 0) break;
    sent += size_t(n);
  }
  closeSocket(client);
}

}  // namespace qh::test

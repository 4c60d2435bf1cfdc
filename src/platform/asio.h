#pragma once

// The pieces of Asio that differ between the targets. Only async/ includes this.

#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>

#ifdef _WIN32
#include <boost/asio/windows/object_handle.hpp>
#include <boost/asio/windows/stream_handle.hpp>
#else
#include <boost/asio/posix/stream_descriptor.hpp>
#endif

#include "platform/os_error.h"

namespace tavrin::platform {

#ifdef _WIN32

using AsioPipe = boost::asio::windows::stream_handle;
using AsioNotifier = boost::asio::windows::object_handle;

void async_wait_ready(AsioNotifier& notifier, auto handler) {
  notifier.async_wait(std::move(handler));
}

inline bool is_end_of_stream(const boost::system::error_code& error) {
  return error == boost::asio::error::eof || error == boost::asio::error::broken_pipe;
}

/// SO_REUSEADDR would let a second process take the port.
inline void claim_address(boost::asio::ip::tcp::acceptor& acceptor,
                          boost::system::error_code& error) {
  using Exclusive = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(Exclusive(true), error);
}

/// Non-blocking, and not inherited by children.
inline std::uintptr_t duplicate_socket(boost::asio::ip::tcp::socket& socket) {
  WSAPROTOCOL_INFOW description;
  if (WSADuplicateSocketW(socket.native_handle(), GetCurrentProcessId(), &description) != 0) {
    throw os_error(WSAGetLastError());
  }
  const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO,
                                 &description, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (copy == INVALID_SOCKET) throw os_error(WSAGetLastError());
  u_long on = 1;
  ioctlsocket(copy, FIONBIO, &on);
  return copy;
}

#else

using AsioPipe = boost::asio::posix::stream_descriptor;
using AsioNotifier = boost::asio::posix::stream_descriptor;

void async_wait_ready(AsioNotifier& notifier, auto handler) {
  notifier.async_wait(AsioNotifier::wait_read, std::move(handler));
}

inline bool is_end_of_stream(const boost::system::error_code& error) {
  return error == boost::asio::error::eof;
}

/// Without SO_REUSEADDR the last run's closed connections would hold the port for a minute.
inline void claim_address(boost::asio::ip::tcp::acceptor& acceptor,
                          boost::system::error_code& error) {
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
}

/// Non-blocking, and not inherited by children.
inline std::uintptr_t duplicate_socket(boost::asio::ip::tcp::socket& socket) {
  const int copy = fcntl(socket.native_handle(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throw os_error(errno);
  fcntl(copy, F_SETFL, O_NONBLOCK);
  return static_cast<std::uintptr_t>(copy);
}

#endif

}  // namespace tavrin::platform

#include "platform/thread_name.h"

#include <string>

#include <pthread.h>

#include "base/text.h"

namespace tavrin::platform {

void name_this_thread(std::string_view name) {
  constexpr std::size_t max_name_bytes = 15;
  // A name that is too long would leave the thread unnamed.
  const std::string kept(first_bytes(name, max_name_bytes));
  pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace tavrin::platform

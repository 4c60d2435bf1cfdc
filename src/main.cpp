#include <openssl/crypto.h>

#include "base/panic.h"
#include "cli/run.h"
#include "git_commit.h"
#include "platform/environment.h"

int main(int argc, char** argv) try {
  // A thread that exit does not join, such as a host-key scan that a silent host stalls, may still
  // be inside OpenSSL when the process ends; its clean-up at exit would pull the state from under
  // it. OpenSSL's configuration file is never read: the program makes every choice itself, and a
  // file found there could make OpenSSL load a library. Asked in the first call, this holds against
  // every later request to load it.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  return tavrin::cli::run(tavrin::platform::start_process(argc, argv), TAVRIN_GIT_COMMIT);
} catch (...) {
  tavrin::panic_on_exception();
}

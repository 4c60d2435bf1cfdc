#include <openssl/crypto.h>

#include "base/panic.h"
#include "cli/run.h"
#include "git_commit.h"
#include "platform/environment.h"

int main(int argc, char** argv) try {
  // A thread that exit does not join, such as a host-key scan that a silent host stalls, may still
  // be inside OpenSSL when the process ends; its clean-up at exit would pull the state from under
  // it.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  return tavrin::cli::run(tavrin::platform::start_process(argc, argv), TAVRIN_GIT_COMMIT);
} catch (...) {
  tavrin::panic_on_exception();
}

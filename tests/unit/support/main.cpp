/*
 * Runs the unit tests once start_process and then GoogleMock have had the arguments.
 */
#include <gmock/gmock.h>

#include "platform/environment.h"

int main(int argc, char** argv) {
  tavrin::platform::start_process(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}

// The entry of these tests. A job under test starts its own executable as a worker (the
// markup job starts it with "--diarize"), so this program runs the worker modes as the
// studio does, and the tests otherwise.
#include <gtest/gtest.h>

#include "app/worker_modes.hpp"

int main(int argc, char** argv) {
  if (dubdesk::run_worker_mode(argc, argv)) return 0;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

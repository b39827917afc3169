/*
 * Asks for SCHED_FIFO at priority 10 on the calling thread, ignoring a refusal.
 */
#include "audio/realtime.hpp"

#include <pthread.h>
#include <sched.h>

namespace dubdesk {

void ask_realtime() {
  sched_param param{};
  param.sched_priority = 10;
  (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace dubdesk

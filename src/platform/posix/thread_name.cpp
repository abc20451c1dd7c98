/*
 * Names the calling thread, cut to the 15 bytes Linux allows before the terminator.
 */
#include "platform/thread_name.h"

#include <pthread.h>

#include <string>

namespace qm::platform {

void name_current_thread(std::string_view name) {
  std::string cut(name.substr(0, 15));
  (void)::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace qm::platform

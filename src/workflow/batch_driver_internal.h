#pragma once
// Small pieces shared by the batch driver's units (one file at a time, several at once).
#include <charconv>
#include <string>
#include <utility>

#include "encoder/ffmpeg_job.h"
#include "encoder/ffmpeg_tools.h"
#include "foundation/os_utils.h"
#include "foundation/string_utils.h"

namespace batch_detail {

struct job_holder {
  ffmpeg_handle job = Ffmpeg_Create();
  ~job_holder() { Ffmpeg_Free(job); }
  job_holder() = default;
  job_holder(const job_holder&) = delete;
  job_holder& operator=(const job_holder&) = delete;
};

// The encoder runner's idle handler for the length of one operation.
struct idle_handler_scope {
  explicit idle_handler_scope(ffmpeg_idle_handler idle) { Ffmpeg_SetIdleHandler(std::move(idle)); }
  ~idle_handler_scope() { Ffmpeg_SetIdleHandler(nullptr); }
  idle_handler_scope(const idle_handler_scope&) = delete;
  idle_handler_scope& operator=(const idle_handler_scope&) = delete;
};

}  // namespace batch_detail

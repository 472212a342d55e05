#pragma once
// Small pieces shared by the batch driver's units.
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

}  // namespace batch_detail

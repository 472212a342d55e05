#pragma once
// Checks made before the encoder starts on a file: what the chosen format needs from the file
// that the probe already knows it lacks.
#include <string>

#include "profiles/output_profile_list.h"
#include "workflow/input_file_list.h"

// Why `item` cannot be converted to the format of `work`, in the user's words; empty when it
// can. An audio-only format needs an audio track the encoder can decode, a video-only format a
// video track, and a format with both needs at least one of them. A merge item speaks of its
// files.
std::string Convert_RefusalReason(const file_item& item, const profile_item& work);
